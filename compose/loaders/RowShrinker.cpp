/*
 * Shrinks an RGB picture row by row, averaging the input by the area each output pixel covers, so
 * the whole input need not be held. The constructor works out once how input columns fall on
 * output columns. addRow then spreads each row over the output columns, adds it to a running sum,
 * and emitRow writes the sum out when an output row is full. Rows must come from top to bottom,
 * and the output may be no larger than the input in either direction.
 */
#include "compose/loaders/RowShrinker.h"

#include <algorithm>
#include <cmath>

namespace velmora::loaders {

RowShrinker::RowShrinker(QSize in, QImage& out)
    : m_in(in), m_out(out), m_rx(double(in.width()) / out.width()),
      m_ry(double(in.height()) / out.height()), m_column(std::size_t(in.width())),
      m_share(std::size_t(in.width())), m_columnWeight(std::size_t(out.width()), 0.f),
      m_row(std::size_t(out.width()) * 3), m_sum(std::size_t(out.width()) * 3, 0.f) {
    // Input pixel i covers [i, i + 1); output column x covers [x * rx, (x + 1) * rx). With
    // rx >= 1 a pixel straddles at most one boundary.
    int x = 0;
    const int last = out.width() - 1;
    for (int i = 0; i < in.width(); ++i) {
        const double edge = (x + 1) * m_rx;
        m_column[std::size_t(i)] = x;
        // The last column takes all that remains, so rounding in edge cannot push a share past the
        // end of the row.
        if (i + 1 <= edge || x == last) {
            m_share[std::size_t(i)] = 1.f;
            m_columnWeight[std::size_t(x)] += 1.f;
            if (i + 1 >= edge && x < last)
                ++x;
            continue;
        }
        // With 5 columns shrunk to 2, rx is 2.5: pixel 2 gives 0.5 to column 0 and 0.5 to column
        // 1, and both end with a weight of 2.5.
        const auto share = static_cast<float>(edge - i);
        m_share[std::size_t(i)] = share;
        m_columnWeight[std::size_t(x)] += share;
        m_columnWeight[std::size_t(x) + 1] += 1.f - share;
        ++x;
    }
}

void RowShrinker::spreadRow(const uchar* rgb) {
    std::fill(m_row.begin(), m_row.end(), 0.f);
    for (int i = 0; i < m_in.width(); ++i, rgb += 3) {
        float* to = &m_row[std::size_t(m_column[std::size_t(i)]) * 3];
        const float share = m_share[std::size_t(i)];
        to[0] += share * float(rgb[0]);
        to[1] += share * float(rgb[1]);
        to[2] += share * float(rgb[2]);
        // A share below 1 is not given out in the last column, so the next three floats exist.
        if (share < 1.f) {
            to[3] += (1.f - share) * float(rgb[0]);
            to[4] += (1.f - share) * float(rgb[1]);
            to[5] += (1.f - share) * float(rgb[2]);
        }
    }
}

void RowShrinker::accumulate(double weight) {
    const auto w = static_cast<float>(weight);
    for (std::size_t i = 0; i < m_sum.size(); ++i)
        m_sum[i] += w * m_row[i];
    m_rowWeight += weight;
}

void RowShrinker::emitRow() {
    if (m_y >= m_out.height() || m_rowWeight <= 0)
        return;
    uchar* line = m_out.scanLine(m_y);
    for (std::size_t x = 0; x < m_columnWeight.size(); ++x) {
        // Dividing by the weights actually gathered, not by rx * ry, keeps a flat colour flat
        // despite rounding.
        const float divisor = m_columnWeight[x] * static_cast<float>(m_rowWeight);
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = m_sum[x * 3 + c] / divisor;
            line[x * 3 + c] = static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    std::fill(m_sum.begin(), m_sum.end(), 0.f);
    m_rowWeight = 0;
    ++m_y;
}

void RowShrinker::addRow(const uchar* rgb) {
    spreadRow(rgb);
    const double top = m_rowsIn++;
    const double edge = (m_y + 1) * m_ry;
    const bool lastOut = m_y == m_out.height() - 1;
    if (top + 1 <= edge || lastOut) {
        accumulate(1.0);
        if (top + 1 >= edge && !lastOut)
            emitRow();
    } else {
        // With 3 rows shrunk to 2, ry is 1.5: row 1 adds half its weight to output row 0, which is
        // written and cleared, and the other half starts output row 1.
        const double share = edge - top;
        accumulate(share);
        emitRow();
        accumulate(1.0 - share);
    }
    // The last output row is held back above until the input ends, so it is written here.
    if (m_rowsIn == m_in.height())
        emitRow();
}

} // namespace velmora::loaders
