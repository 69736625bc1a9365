#include "compose/loaders/linux/MetafileBudget.h"

#include "compose/loaders/LoaderSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <time.h>

namespace velmora::loaders {

namespace {

// Processor time of this thread, the one that plays: other threads' work does not count.
double threadSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Reading the clock costs a system call: it is read after this much counted work, or this
// long.
constexpr qint64 ClockCheckUnits = 100'000;
constexpr qint64 ClockCheckMicroseconds = 10'000;

qint64 steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A point of a shape costs about 70 bytes at its peak (the path, Qt's copy of it, the
// rasteriser's cells); one shape may hold a picture's worth of memory, shown pixels / 16.
constexpr qint64 PixelsPerElement = 16;
constexpr qint64 MinElements = 4096;

// A large screen's pixels (3840 x 2160): the time budget holds up to this size.
constexpr double ScreenPixels = 3840.0 * 2160.0;

} // namespace

MetafileBudget::MetafileBudget(const QString& path, QSize shown)
    : m_path(path), m_start(threadSeconds()) {
    setShown(shown);
}

void MetafileBudget::setShown(QSize shown) {
    const qint64 pixels = qint64(shown.width()) * shown.height();
    m_maxElements = std::max(MinElements, pixels / PixelsPerElement);
    // Past a large screen, twice the time per pixel: such a picture is loaded at its own size,
    // and at a 4K screen's rate libwmf's banded pages came within a quarter of the limit, so a
    // busy machine refused a picture that draws.
    m_maxSeconds = MaxProcessorSeconds * std::max(1.0, 2.0 * double(pixels) / ScreenPixels - 1.0);
}

void MetafileBudget::checkShape(qint64 elements) const {
    if (elements > m_maxElements) {
        fail();
    }
}

bool MetafileBudget::spend(qint64 units) noexcept {
    m_spent += std::max<qint64>(units, 0);
    if (m_spent > Units) {
        return false;
    }
    // A single record can take long for little counted work (libwmf's wide pens): the clock is
    // also read once a moment has passed, which the cheap steady clock tells.
    const qint64 now = steadyMicroseconds();
    if (m_spent >= m_nextClockCheck || now >= m_nextClockMoment) {
        m_nextClockCheck = m_spent + ClockCheckUnits;
        m_nextClockMoment = now + ClockCheckMicroseconds;
        if (threadSeconds() - m_start > m_maxSeconds) {
            m_spent = Units + 1;
            return false;
        }
    }
    return true;
}

void MetafileBudget::charge(qint64 units) {
    if (!spend(units)) {
        fail();
    }
}

void MetafileBudget::checkAhead(qint64 units) const {
    if (units > Units - m_spent) {
        fail();
    }
}

void MetafileBudget::charge(double units) {
    charge(!(units < double(Units)) ? Units + 1 : static_cast<qint64>(std::max(units, 0.0)));
}

void MetafileBudget::draw(qint64 elements, double pixels) {
    charge(double(DrawCost) + double(std::max<qint64>(elements, 0)) * ElementCost +
           std::max(pixels, 0.0) / FillPixelsPerUnit);
}

double MetafileBudget::seconds() const {
    return threadSeconds() - m_start;
}

void MetafileBudget::fail() const {
    throwError(QStringLiteral("Metafile \"%1\" is not valid: it asks for more drawing than its "
                              "size can show")
                   .arg(m_path));
}

double pixelsWithin(const QRectF& rect, double width, double height) {
    const QRectF inside = rect.normalized() & QRectF(0, 0, width, height);
    if (!std::isfinite(inside.width()) || !std::isfinite(inside.height())) {
        return width * height;
    }
    return std::max(0.0, inside.width()) * std::max(0.0, inside.height());
}

} // namespace velmora::loaders
