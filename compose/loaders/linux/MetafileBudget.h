#pragma once

#include <QRectF>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace velmora::loaders {

// The work one metafile's playback may take, whatever its records ask for: about a second
// of processor time and memory for about the picture it is shown as. Work is counted in units
// of about 10 ns of the optimised build, from costs measured there (records, shapes, their
// points, the rows and pixels they cover, letters), so a file past the budget is refused the
// same way on every machine; the processor time itself is watched too, for work the count
// misses. Past either, the playback ends with the load error.
class MetafileBudget {
public:
    static constexpr qint64 Units = 70'000'000;
    static constexpr qint64 RecordCost = 2;
    static constexpr qint64 DrawCost = 60;    // one drawing call: a small shape
    static constexpr qint64 ElementCost = 10; // one point of a shape
    static constexpr qint64 LetterCost = 300; // one letter placed and drawn
    static constexpr double FillPixelsPerUnit = 50;
    static constexpr double StrokePixelsPerUnit = 4;
    // A filled outline costs about its points times the rows it spans, when its edges cross.
    static constexpr double CrossingCost = 6;
    static constexpr double MaxProcessorSeconds = 1.0;

    // shown: the size of the picture drawn, which bounds the points one shape may hold.
    MetafileBudget(const QString& path, QSize shown = QSize());
    void setShown(QSize shown);

    // Throws the load error once the budget is spent.
    void charge(qint64 units);
    // Throws when that much more work would spend it; counts nothing.
    void checkAhead(qint64 units) const;
    void charge(double units);
    // A drawing call of that many path elements over that area of the picture.
    void draw(qint64 elements, double pixels);
    // Throws unless a shape of that many points fits in memory for the shown size.
    void checkShape(qint64 elements) const;
    // For callers that cannot throw (libwmf's callbacks): counts and tells.
    bool spend(qint64 units) noexcept;
    [[noreturn]] void fail() const;
    // Processor time of this thread since the budget was made, in seconds.
    double seconds() const;
    // The processor time allowed: MaxProcessorSeconds for a picture up to a large screen's size,
    // more for a larger one, whose pixels alone take longer (a picture loaded at its own size):
    // twice the time per pixel past that size.
    double maxSeconds() const { return m_maxSeconds; }

private:
    QString m_path;
    qint64 m_spent = 0;
    qint64 m_nextClockCheck = 0;
    qint64 m_nextClockMoment = 0;
    qint64 m_maxElements = 4096;
    double m_start = 0;
    double m_maxSeconds = MaxProcessorSeconds;
};

// The area of rect inside the picture of that size, in pixels.
double pixelsWithin(const QRectF& rect, double width, double height);

} // namespace velmora::loaders
