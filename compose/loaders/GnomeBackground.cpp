/*
 * Finds which picture a GNOME background slideshow shows at a given moment on a screen of a given
 * size, and during a transition also the next picture and how far the change has gone. One XML
 * reader is passed down through the helpers, and each must consume its element up to the end tag,
 * or the caller's loop would lose its place. Slides are gathered in file order, the time is folded
 * into one round of the show, and the slide found there has its file chosen by size. Broken XML or
 * a show without a usable slide ends in throwError.
 */
#include "compose/loaders/WallpaperSources.h"

#include "compose/loaders/LoaderSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora::loaders {

namespace {

// A size of -1 marks a plain file name that came without one. The first pass of bestSize skips it
// as smaller than the screen.
struct SizedFile {
    int width = -1;
    int height = -1;
    QString file;
};

// Durations are in seconds. An empty `to` is what marks a slide as static later on; the element's
// name is not kept.
struct Slide {
    double duration = 0;
    QList<SizedFile> from; // a static slide's file, or a transition's start
    QList<SizedFile> to;   // a transition's end
};

// GNOME's choice among sizes: closest aspect ratio among those at least the screen's size,
// else among all; on a tie the width nearer the screen's. GNOME keeps the entries in reverse
// order of the file, which decides among equals.
QString bestSize(const QList<SizedFile>& sizes, QSize screen) {
    const double aspect = screen.width() / double(screen.height());
    const SizedFile* best = nullptr;
    double distance = 10000.0;
    // The second pass, over all sizes, runs only if the first found nothing. On a 1920x1080
    // screen, 2560x1600 therefore wins over 1280x720, although the smaller one has exactly the
    // screen's ratio.
    for (int pass = 0; pass < 2 && !best; ++pass) {
        for (auto it = sizes.crbegin(); it != sizes.crend(); ++it) {
            if (pass == 0 && (it->width < screen.width() || it->height < screen.height()))
                continue;
            const double d = std::fabs(aspect - it->width / double(it->height));
            if (d < distance) {
                distance = d;
                best = &*it;
            } else if (d == distance && best &&
                       std::abs(it->width - screen.width()) <
                           std::abs(best->width - screen.width())) {
                best = &*it;
            }
        }
    }
    return best ? best->file : sizes.isEmpty() ? QString() : sizes.first().file;
}

// <file>, <from> or <to>: either a plain name or several <size> entries.
QList<SizedFile> readFiles(QXmlStreamReader& xml) {
    QList<SizedFile> files;
    QString text;
    // Child elements are consumed whole inside the loop, so the end tag that stops it is the
    // element's own. Invalid stops it on broken XML.
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.isEndElement()) {
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == u"size") {
            SizedFile f;
            f.width = xml.attributes().value(QLatin1String("width")).toInt();
            f.height = xml.attributes().value(QLatin1String("height")).toInt();
            f.file = xml.readElementText().trimmed();
            // A missing or malformed number reads as 0 and the entry is dropped, which also keeps
            // bestSize from dividing by a zero height.
            if (f.width > 0 && f.height > 0)
                files << f;
        } else if (xml.isStartElement()) {
            xml.skipCurrentElement();
        }
    }
    if (files.isEmpty() && !text.trimmed().isEmpty())
        files << SizedFile{-1, -1, text.trimmed()};
    return files;
}

QDateTime readStartTime(QXmlStreamReader& xml) {
    // Fields missing from the file keep these defaults. One that is not a number reads as 0, so a
    // bad month means December of the year before.
    int part[6] = {1970, 1, 1, 0, 0, 0};
    const char16_t* names[6] = {u"year", u"month", u"day", u"hour", u"minute", u"second"};
    while (xml.readNextStartElement()) {
        bool known = false;
        for (int i = 0; i < 6; ++i) {
            if (xml.name() == QStringView(names[i])) {
                part[i] = xml.readElementText().trimmed().toInt();
                known = true;
            }
        }
        if (!known)
            xml.skipCurrentElement();
    }
    // Like mktime: the fields may run over (hour 25 is the next day's first hour).
    return QDateTime(QDate(part[0], 1, 1), QTime(0, 0), Qt::LocalTime)
        .addMonths(part[1] - 1)
        .addDays(part[2] - 1)
        .addSecs(qint64(part[3]) * 3600 + qint64(part[4]) * 60 + part[5]);
}

// Children may come in any order, and a repeated one replaces the earlier. Unknown ones are
// skipped whole.
Slide readSlide(QXmlStreamReader& xml) {
    Slide slide;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"duration")
            slide.duration = xml.readElementText().trimmed().toDouble();
        else if (xml.name() == u"file" || xml.name() == u"from")
            slide.from = readFiles(xml);
        else if (xml.name() == u"to")
            slide.to = readFiles(xml);
        else
            xml.skipCurrentElement();
    }
    return slide;
}

[[noreturn]] void notABackground(const QString& path, const QString& reason) {
    throwError(QStringLiteral("\"%1\" is not a desktop background: %2").arg(path, reason));
}

} // namespace

BackgroundShown gnomeBackgroundPicture(const QString& xmlPath, const QByteArray& bytes,
                                       QSize screen, const QDateTime& now) {
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != u"background")
        notABackground(xmlPath, QStringLiteral("no <background> element"));
    QDateTime start = QDateTime::fromSecsSinceEpoch(0);
    QList<Slide> slides;
    double total = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"starttime") {
            start = readStartTime(xml);
        } else if (xml.name() == u"static" || xml.name() == u"transition") {
            const Slide slide = readSlide(xml);
            // Only slides with a picture and a positive duration count, so total is above zero
            // whenever the list is not empty, as the fmod below needs.
            if (!slide.from.isEmpty() && slide.duration > 0) {
                slides << slide;
                total += slide.duration;
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // The loop also ends on a parse error, so without this check a file cut short would pass with
    // the slides read so far.
    if (xml.hasError())
        notABackground(xmlPath, xml.errorString());
    if (slides.isEmpty())
        notABackground(xmlPath, QStringLiteral("no picture in it"));

    // The slideshow loops for ever from its start time, before it as well.
    const double since = double(now.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000.0;
    // fmod keeps the sign of its first argument: 30 seconds before the start of a 100 second show
    // gives -30, which becomes 70.
    double at = std::fmod(since, total);
    if (at < 0)
        at += total;
    // Stands in case no slide matches: a tiny negative remainder plus total can round to total
    // itself.
    const Slide* shown = &slides.last();
    double elapsed = 0;
    for (const Slide& s : slides) {
        // A slide's end belongs to the next one. With slides of 60 and 10 seconds, 60 already
        // picks the second, and 65 leaves elapsed at 60 and gives a share of 0.5.
        if (elapsed + s.duration > at) {
            shown = &s;
            break;
        }
        elapsed += s.duration;
    }
    const QDir folder = QFileInfo(xmlPath).absoluteDir();
    // Relative names are resolved against the XML file's folder; absolute ones pass through
    // unchanged.
    BackgroundShown result{folder.absoluteFilePath(bestSize(shown->from, screen)), QString(), 0};
    if (!shown->to.isEmpty()) {
        result.next = folder.absoluteFilePath(bestSize(shown->to, screen));
        result.share = std::clamp((at - elapsed) / shown->duration, 0.0, 1.0);
    }
    return result;
}

} // namespace velmora::loaders
