#!/usr/bin/env python3
"""Writes the small example data set of the README: examples/oak.rwl and
examples/oak.pith. The series are synthetic: a negative-exponential age trend
(wide rings near the pith, narrowing with cambial age), a common climate
signal by calendar year and some noise. Run it from the repository root; the
same seed always gives the same files."""
import math
import random

random.seed(20141)
series = []
climate = {year: random.gauss(0.0, 0.18) for year in range(1700, 2021)}
for i in range(14):
    offset = random.choice([0, 0, 2, 5, 8, 12, 17, 25, 31, 40])
    length = random.randint(70, 230)
    last_year = random.randint(1985, 2012)
    first_year = last_year - length + 1
    level = random.uniform(0.8, 1.3)
    values = []
    for k in range(1, length + 1):
        age = offset + k
        trend = level * (2.6 * math.exp(-age / 55.0) + 0.45)
        width = trend * math.exp(climate[first_year + k - 1] + random.gauss(0.0, 0.12))
        values.append(max(0.0, width))
    thousandths = (i == 6)  # one series measured in 0.001 mm
    series.append((f"OAK{i + 1:02d}{'AB'[i % 2]}", first_year, values, thousandths, offset))

with open("examples/oak.rwl", "w") as f:
    f.write("Example oak stand (synthetic data for the Tamber walk-through)\n")
    for sid, first_year, values, thousandths, _ in series:
        scale = 1000 if thousandths else 100
        fields = [int(round(v * scale)) for v in values]
        fields = [998 if u == 999 else u for u in fields]
        fields.append(-9999 if thousandths else 999)
        year = first_year
        pos = 0
        count = 10 - year % 10
        while pos < len(fields):
            chunk = fields[pos:pos + count]
            f.write(f"{sid:<8s}{year:4d}" + "".join(f"{u:6d}" for u in chunk) + "\n")
            pos += count
            year += count
            count = 10

with open("examples/oak.pith", "w") as f:
    f.write("Pith offsets of oak.rwl (rings between pith and first measured ring)\n")
    for _, _, _, _, offset in series:
        f.write(f"{offset:4d}\n")
