/*
 * Builds small metafiles in memory: records are chained as byte arrays, and emfFile or wmfFile
 * then puts the headers before them and the end record after them. The Bytes class appends each
 * field and returns itself, so that one record reads as one chain. Sizes, offsets and the checksum
 * are worked out from the bytes already made, so a record must be complete before it is wrapped.
 * Callers join records with + in the order in which they are to be played.
 */
#pragma once

// Windows metafiles and enhanced metafiles made record by record, for the loader tests.

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QtEndian>

#include <cstring>

// Little-endian record bytes.
class Bytes {
public:
    Bytes& u16(quint16 v) { return raw(&v, 2); }
    Bytes& u32(quint32 v) { return raw(&v, 4); }
    Bytes& i32(qint32 v) { return raw(&v, 4); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& bytes(const QByteArray& b) {
        m_data += b;
        return *this;
    }
    QByteArray data() const { return m_data; }

private:
    // Copies n bytes of the value as they lie in memory, so the caller's n must match the type's
    // size.
    Bytes& raw(const void* p, int n) {
        // The machine is little-endian, as the formats are.
        m_data.append(static_cast<const char*>(p), n);
        return *this;
    }
    QByteArray m_data;
};

// ---- enhanced metafiles ----

inline QByteArray emr(quint32 type, const QByteArray& body) {
    // The size field counts its own 8-byte head too: a 16-byte rectangle body gives 24.
    return Bytes().u32(type).u32(static_cast<quint32>(8 + body.size())).bytes(body).data();
}

inline QByteArray emrRect(quint32 type, int l, int t, int r, int b) {
    return emr(type, Bytes().i32(l).i32(t).i32(r).i32(b).data());
}

inline QByteArray solidBrush(quint32 index, QRgb c) {
    // A COLORREF keeps red in the lowest byte, the reverse of QRgb: red 255 alone becomes
    // 0x000000FF.
    const quint32 ref = quint32(qRed(c)) | quint32(qGreen(c)) << 8 | quint32(qBlue(c)) << 16;
    return emr(39, Bytes().u32(index).u32(0).u32(ref).u32(0).data());
}

inline QByteArray selectObject(quint32 index) {
    return emr(37, Bytes().u32(index).data());
}

// The brush is made before it is selected; the high bit in 0x80000008 marks a stock object, which
// needs no creating.
inline QByteArray nullPenRedBrush() {
    return solidBrush(1, qRgb(255, 0, 0)) + selectObject(1) + selectObject(0x80000008);
}

// 100 x 50 pixels: a 25 x 12.5 mm frame on a reference device of 4 pixels per millimetre.
inline QByteArray emfFile(const QByteArray& records, qint32 frameRight = 2500,
                          qint32 frameBottom = 1250, int nBytesExtra = 0) {
    const QByteArray eof = emr(14, Bytes().u32(0).u32(16).u32(20).data());
    // The header is 88 bytes and the end record 20, so a file without records is 108 bytes long.
    // nBytesExtra changes only the size field, making it disagree with the real length.
    const int total = 88 + static_cast<int>(records.size() + eof.size());
    Bytes h;
    h.u32(1).u32(88);
    // Bounds include their last pixel, so 0 to 99 is 100 wide.
    h.i32(0).i32(0).i32(99).i32(49);                  // bounds, device pixels
    h.i32(0).i32(0).i32(frameRight).i32(frameBottom); // frame, 0.01 mm
    h.u32(0x464D4520).u32(0x10000).u32(static_cast<quint32>(total + nBytesExtra)).u32(3);
    h.u16(8).u16(0).u32(0).u32(0).u32(0);
    // 1000 pixels over 250 mm is 4 per mm; the default frame of 2500 hundredths is 25 mm, hence
    // 100 pixels.
    h.i32(1000).i32(1000).i32(250).i32(250); // device size in pixels and millimetres
    return h.data() + records + eof;
}

inline QByteArray textOut(int x, int y, const QString& text) {
    // Font: LOGFONT only, 30 logical units of character height, bold.
    Bytes font;
    font.u32(3).i32(-30).i32(0).i32(0).i32(0).i32(700).u32(0).u32(0);
    QByteArray face(64, '\0');
    const QString name = QStringLiteral("DejaVu Sans");
    // The face name has a fixed 64 bytes; the zeros left behind it end the string.
    std::memcpy(face.data(), name.utf16(), static_cast<std::size_t>(name.size() * 2));
    font.bytes(face);
    Bytes t;
    t.i32(0).i32(0).i32(0).i32(0).u32(1).f32(0).f32(0); // bounds, graphics mode, scales
    const quint32 chars = static_cast<quint32>(text.size());
    // Offsets count from the record's start: 8 bytes of head and 68 of fixed fields put the text
    // at 76, with the advances straight after it.
    t.i32(x).i32(y).u32(chars).u32(76).u32(0).i32(0).i32(0).i32(0).i32(0).u32(76 + chars * 2);
    t.bytes(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    for (quint32 i = 0; i < chars; ++i) {
        t.u32(22);
    }
    QByteArray body = t.data();
    // Records are padded to a multiple of four: three characters give 68 + 6 + 12 = 86 bytes, so
    // two zeros follow.
    body.append((4 - body.size() % 4) % 4, '\0');
    return emr(82, font.data()) + selectObject(3) +
           emr(24, Bytes().u32(0x00000000).data()) + // text colour black
           emr(18, Bytes().u32(1).data()) +          // transparent background
           emr(84, body);
}

// ---- Windows metafiles ----

inline QByteArray wmr(quint16 function, const QList<quint16>& params) {
    Bytes b;
    // Sizes count 16-bit words: two for the size itself, one for the function, then the
    // parameters.
    b.u32(static_cast<quint32>(3 + params.size())).u16(function);
    for (quint16 p : params) {
        b.u16(p);
    }
    return b.data();
}

// A placeable metafile of 200 x 100 units at 200 units per inch (96 x 48 pixels) by default.
inline QByteArray wmfFile(const QByteArray& records, QPoint topLeft, quint16 unitsPerInch = 200,
                          QSize extent = QSize(200, 100)) {
    const QByteArray body = records + wmr(0x0000, {});
    Bytes p;
    const auto left = static_cast<quint16>(topLeft.x()), top = static_cast<quint16>(topLeft.y());
    p.u32(0x9AC6CDD7).u16(0).u16(left).u16(top);
    p.u16(static_cast<quint16>(left + extent.width()));
    p.u16(static_cast<quint16>(top + extent.height()));
    p.u16(unitsPerInch).u32(0);
    QByteArray placeable = p.data();
    quint16 sum = 0;
    // The checksum is the XOR of the ten words before it, so it is taken before it is appended.
    for (int i = 0; i < 10; ++i) {
        sum ^= qFromLittleEndian<quint16>(placeable.constData() + 2 * i);
    }
    placeable += Bytes().u16(sum).data();
    Bytes header;
    // The file size is in words as well and leaves out the placeable header: 9 for this header
    // plus the body.
    header.u16(1).u16(9).u16(0x0300).u32(static_cast<quint32>(9 + body.size() / 2)).u16(2);
    header.u32(8).u16(0);
    return placeable + header.data() + body;
}
