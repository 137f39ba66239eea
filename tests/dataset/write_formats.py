#!/usr/bin/env python3
"""Writes decadal ring-width files in the other formats Tamber reads, for the
tests that read them back value for value.

usage: write_formats.py DECADAL_FILE OUT_STEM

From DECADAL_FILE (one title line, then series of 6-column values in 0.01 mm,
each ended by 999, as the data sets in ../shared/data are written) it writes:

  OUT_STEM.cmp          compact, values in 0.01 mm (exponent -2), the way
                        dplR's write.compact lays them out
  OUT_STEM-milli.cmp    compact in 0.001 mm (exponent -3): every value times 10
  OUT_STEM-comma.csv    R's write.csv: a quoted heading whose year column has an
                        empty name, quoted years, values in mm, NA for no value
  OUT_STEM-semicolon.csv  R's write.csv2: semicolons and a decimal comma
  OUT_STEM-tab.txt      tab-separated, the heading without a name for the
                        year column, values to three decimals (thousandths)

The decadal file is read here on its own terms, independently of Tamber's
reader: the year of each line places its values, the marker ends the series.
"""
import sys


def read_decadal(path):
    series = []  # (id, first year, [values in 0.01 mm])
    current = None
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    for line in lines[1:]:
        if not line.strip():
            continue
        ident, year = line[:8], int(line[8:12])
        fields = [line[12 + 6 * k:18 + 6 * k] for k in range(10)]
        values = [int(x) for x in fields if x.strip()]
        if current is None:
            current = (ident.rstrip(), year, [])
        for offset, v in enumerate(values):
            if v == 999:
                series.append(current)
                current = None
                break
            # The year of the line places its values.
            assert current[1] + len(current[2]) == year + offset, (path, line)
            current[2].append(v)
    assert current is None, path
    return series


def write_compact(series, path, factor, exponent):
    with open(path, 'w', encoding='utf-8', newline='\n') as out:
        for ident, first, values in series:
            text = [str(v * factor) for v in values]
            width = max(len(t) for t in text) + 1
            per_line = 80 // width
            head = '%d=N %d=I ' % (len(values), first)
            fmt = '%d(%dF%d.0)~' % (exponent, per_line, width)
            out.write(head + ident + ' ' * (80 - len(head) - len(ident) - len(fmt)) + fmt + '\n')
            for i in range(0, len(values), per_line):
                out.write(''.join(t.rjust(width) for t in text[i:i + per_line]) + '\n')


def table(series):
    first = min(s[1] for s in series)
    last = max(s[1] + len(s[2]) - 1 for s in series)
    rows = []
    for year in range(first, last + 1):
        row = []
        for _, start, values in series:
            k = year - start
            row.append(values[k] if 0 <= k < len(values) else None)
        rows.append((year, row))
    return rows


def millimetres(v, decimals, mark='.'):
    if v is None:
        return 'NA'
    text = '%d.%0*d' % (v // 10 ** decimals, decimals, v % 10 ** decimals) if decimals else str(v)
    if decimals == 2:
        # As R writes numbers: no trailing zeros after the decimal mark.
        text = text.rstrip('0').rstrip('.')
    return text.replace('.', mark)


def write_tables(series, stem):
    rows = table(series)
    ids = [s[0] for s in series]
    with open(stem + '-comma.csv', 'w', encoding='utf-8', newline='\n') as out:
        out.write(','.join(['""'] + ['"%s"' % i for i in ids]) + '\n')
        for year, row in rows:
            out.write(','.join(['"%d"' % year] + [millimetres(v, 2) for v in row]) + '\n')
    with open(stem + '-semicolon.csv', 'w', encoding='utf-8', newline='\r\n') as out:
        out.write(';'.join(['year'] + ids) + '\n')
        for year, row in rows:
            out.write(';'.join([str(year)] + [millimetres(v, 2, ',') for v in row]) + '\n')
    with open(stem + '-tab.txt', 'w', encoding='utf-8', newline='\n') as out:
        out.write('\t'.join(ids) + '\n')
        for year, row in rows:
            out.write('\t'.join([str(year)] + [millimetres(None if v is None else v * 10, 3) for v in row]) + '\n')


def main():
    source, stem = sys.argv[1], sys.argv[2]
    series = read_decadal(source)
    write_compact(series, stem + '.cmp', 1, -2)
    write_compact(series, stem + '-milli.cmp', 10, -3)
    write_tables(series, stem)


if __name__ == '__main__':
    main()
