// The settings store's text: whatever is read, writing it and reading it again gives the same
// tree, and writing that gives the same bytes.
#include "FuzzSupport.h"

#include "desktop/hive/RegText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora::hive;
    const ParsedStore first = parseRegText(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QByteArray written = formatRegText(first.root);
    const ParsedStore second = parseRegText(written);
    if (!second.problems.isEmpty() || !(second.root == first.root) ||
        formatRegText(second.root) != written) {
        std::abort();
    }
    return 0;
}
