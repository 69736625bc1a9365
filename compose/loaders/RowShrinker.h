#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace velmora::loaders {

// Shrinks a picture handed over one RGB888 row at a time into a smaller Format_RGB888 image
// by area averaging, so a decoder never holds more than a band of the larger picture.
class RowShrinker {
public:
    // out: the result, already allocated, no larger than in in either direction.
    RowShrinker(QSize in, QImage& out);

    // The next input row, in.width() pixels of three bytes.
    void addRow(const uchar* rgb);

private:
    void spreadRow(const uchar* rgb);
    void accumulate(double weight);
    void emitRow();

    QSize m_in;
    QImage& m_out;
    double m_rx;
    double m_ry;
    int m_rowsIn = 0;
    int m_y = 0;                // output row being summed
    double m_rowWeight = 0;     // input rows summed into it
    std::vector<int> m_column;  // per input pixel: output column it starts in
    std::vector<float> m_share; // ...and its share there (the rest goes to the next)
    std::vector<float> m_columnWeight;
    std::vector<float> m_row; // one input row spread over the output columns
    std::vector<float> m_sum; // the output row's sums
};

} // namespace velmora::loaders
