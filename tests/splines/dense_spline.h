#pragma once
// A dense reference for the banded smoothing-spline kernels: the same penalised
// least-squares problem written out with full matrices (Green & Silverman 1994,
// "Nonparametric Regression and Generalized Linear Models", ch. 2) and solved
// by plain Gaussian elimination. O(n^3); for small test inputs only.
//
//   minimise  sum w(i) (f(i) - g(i))^2 + lambda * integral g''(t)^2 dt
//
// Q (n x (n-2)) holds the divided second differences, R ((n-2) x (n-2)) the
// tridiagonal matrix of the cubic pieces, K = Q R^-1 Q', and the fit is
// g = A f with the influence matrix A = (W + lambda K)^-1 W.
#include <cmath>
#include <cstddef>
#include <vector>

namespace tamber::dense {

using Matrix = std::vector<std::vector<double>>;

inline Matrix zeros(std::size_t rows, std::size_t cols) { return Matrix(rows, std::vector<double>(cols, 0.0)); }

// Solves M X = B by Gaussian elimination with partial pivoting; M is n x n, B n x k.
inline Matrix solve(Matrix m, Matrix b) {
  const std::size_t n = m.size();
  const std::size_t k = b.empty() ? 0 : b[0].size();
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    std::swap(m[col], m[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t r = col + 1; r < n; ++r) {
      const double factor = m[r][col] / m[col][col];
      for (std::size_t c = col; c < n; ++c) m[r][c] -= factor * m[col][c];
      for (std::size_t c = 0; c < k; ++c) b[r][c] -= factor * b[col][c];
    }
  }
  Matrix x = zeros(n, k);
  for (std::size_t r = n; r-- > 0;) {
    for (std::size_t c = 0; c < k; ++c) {
      double s = b[r][c];
      for (std::size_t j = r + 1; j < n; ++j) s -= m[r][j] * x[j][c];
      x[r][c] = s / m[r][r];
    }
  }
  return x;
}

inline Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix c = zeros(a.size(), b[0].size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b[0].size(); ++j)
      for (std::size_t l = 0; l < b.size(); ++l) c[i][j] += a[i][l] * b[l][j];
  return c;
}

inline Matrix transpose(const Matrix& a) {
  Matrix t = zeros(a[0].size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[0].size(); ++j) t[j][i] = a[i][j];
  return t;
}

struct Fit {
  std::vector<double> g;      // fitted values
  std::vector<double> gamma;  // second derivatives at the knots (0 at both ends)
  Matrix influence;           // A
  double traceA = 0.0;
};

// The penalised fit. `rDiagonal`/`rOffDiagonal`, when given, replace the
// entries (h(i-1) + h(i))/3 and h(i)/6 of R (to use the same rounded thirds as
// the kernel under test).
inline Fit fit(const std::vector<double>& x, const std::vector<double>& f, const std::vector<double>& w,
               double lambda, const double* rDiagonal = nullptr, const double* rOffDiagonal = nullptr) {
  const std::size_t n = x.size();
  const std::size_t m = n - 2;
  Matrix q = zeros(n, m);
  Matrix r = zeros(m, m);
  for (std::size_t j = 0; j < m; ++j) {  // column j belongs to knot j + 1 (0-based)
    const double hl = x[j + 1] - x[j];
    const double hr = x[j + 2] - x[j + 1];
    q[j][j] = 1.0 / hl;
    q[j + 1][j] = -1.0 / hl - 1.0 / hr;
    q[j + 2][j] = 1.0 / hr;
    r[j][j] = rDiagonal ? *rDiagonal : (hl + hr) / 3.0;
    if (j + 1 < m) r[j][j + 1] = r[j + 1][j] = rOffDiagonal ? *rOffDiagonal : hr / 6.0;
  }
  const Matrix rInvQt = solve(r, transpose(q));
  const Matrix k = multiply(q, rInvQt);
  Matrix system = zeros(n, n);
  Matrix weights = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) {
    weights[i][i] = w[i];
    for (std::size_t j = 0; j < n; ++j) system[i][j] = lambda * k[i][j] + (i == j ? w[i] : 0.0);
  }
  Fit out;
  out.influence = solve(system, weights);
  out.g.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) out.g[i] += out.influence[i][j] * f[j];
    out.traceA += out.influence[i][i];
  }
  out.gamma.assign(n, 0.0);
  for (std::size_t j = 0; j < m; ++j)
    for (std::size_t i = 0; i < n; ++i) out.gamma[j + 1] += rInvQt[j][i] * out.g[i];
  return out;
}

// The natural cubic spline of a fit at t in [x(i), x(i+1)] (Green & Silverman eq. 2.5).
inline double evaluate(const std::vector<double>& x, const Fit& fit, std::size_t i, double t) {
  const double h = x[i + 1] - x[i];
  const double a = t - x[i];
  const double b = x[i + 1] - t;
  return (a * fit.g[i + 1] + b * fit.g[i]) / h -
         a * b / 6.0 * ((1.0 + a / h) * fit.gamma[i + 1] + (1.0 + b / h) * fit.gamma[i]);
}

// Weighted residual sum of squares of a fit.
inline double wrss(const std::vector<double>& f, const std::vector<double>& w, const Fit& fit) {
  double s = 0.0;
  for (std::size_t i = 0; i < f.size(); ++i) s += w[i] * (f[i] - fit.g[i]) * (f[i] - fit.g[i]);
  return s;
}

// GCV score n WRSS / (n - tr A)^2.
inline double gcv(const std::vector<double>& f, const std::vector<double>& w, const Fit& fit) {
  const double n = static_cast<double>(f.size());
  const double df = n - fit.traceA;
  return n * wrss(f, w, fit) / (df * df);
}

}  // namespace tamber::dense
