// Motto file decoding and splitting into mottos: any bytes give lines within the limit, and
// walking through the mottos in both directions never fails.
#include "FuzzSupport.h"

#include "mottos/MottoFile.h"
#include "mottos/MottoNavigation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList lines = velmora::decodeMottoText(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const QString& line : lines) {
        if (line.size() > velmora::MottoLineLimit) {
            std::abort();
        }
    }
    std::int32_t lineNumber = 1;
    for (int direct : {1, 1, -1, 0, 1}) {
        const velmora::MottoReading r = velmora::ReadMottoText(lines, lineNumber, 20, direct);
        if (r.editorLines.size() > 20) {
            std::abort();
        }
        lineNumber = r.CurrentFileLineNumber;
    }
    return 0;
}
