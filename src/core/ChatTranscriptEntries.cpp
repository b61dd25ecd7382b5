#include "core/ChatTranscriptEntriesWriter.h"

#include <sys/mman.h>

void ChatTranscript::Entries::Writer::adviseHugePages(const void* data, std::size_t bytes) {
    // Memory filled front to back once: a large page spares a fault for every few kilobytes.
    constexpr std::size_t large = std::size_t(2) << 20;
    if (bytes < 2 * large)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (begin + large - 1) & ~(large - 1);
    const uintptr_t to = (begin + bytes) & ~(large - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void ChatTranscript::Entries::Writer::reserve(std::size_t n) {
    if (n <= list.records.capacity())
        return;
    list.records.reserve(n);
    adviseHugePages(list.records.data(), list.records.capacity() * sizeof(Record));
}

void ChatTranscript::Entries::Writer::newBlock() {
    // Blocks grow with the transcript: a short one takes little room, a long one few large blocks.
    const qsizetype units = list.tail.block == Tail::none
                                ? firstBlockUnits
                                : std::min(2 * qsizetype(list.tail.size), lastBlockUnits);
    list.blocks.emplace_back(units, Qt::Uninitialized);
    checkBlocks();
    base = reinterpret_cast<char16_t*>(list.blocks.back().data());
    adviseHugePages(base, std::size_t(units) * sizeof(char16_t));
    list.tail.block = quint32(list.blocks.size() - 1);
    list.tail.used = 0;
    list.tail.size = quint32(units);
}

ChatTranscript::Entries::Entries(std::initializer_list<Entry> entries) {
    records.reserve(entries.size());
    for (const Entry& e : entries)
        push_back(e);
}

ChatTranscript::Entries::Entries(const std::vector<Entry>& entries) {
    records.reserve(entries.size());
    for (const Entry& e : entries)
        push_back(e);
}

QString ChatTranscript::Entries::textOf(Span t) const {
    const QString& block = blocks[t.block];
    if (t.offset == 0 && qsizetype(t.length) == block.size())
        return block;
    // The block's own string, narrowed to the text: a copy that shares the block.
    QString s = block;
    QString::DataPointer& d = s.data_ptr();
    d.ptr += t.offset;
    d.size = t.length;
    return s;
}

ChatTranscript::Entry ChatTranscript::Entries::operator[](std::size_t i) const {
    const Record& r = records[i];
    const Span text{r.head & blockMask, r.offset, r.length};
    switch (r.head >> kindShift) {
    case Writer::day:
        return Day{textOf(text)};
    case Writer::notice:
        return Notice{textOf(text)};
    case Writer::systemNotice:
        return SystemNotice{textOf(text)};
    default:
        return Message{strings[r.name], strings[r.time], textOf(text),
                       r.attachment ? std::optional<QString>(textOf(attachments[r.attachment - 1]))
                                    : std::nullopt};
    }
}

void ChatTranscript::Entries::push_back(const Entry& entry) {
    Writer w(*this);
    std::visit(
        [&](const auto& e) {
            using Kind = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Kind, Message>) {
                const quint32 name = w.addString(e.name);
                const quint32 time = w.addString(e.time);
                std::optional<quint32> attachment;
                if (e.attachmentTime)
                    attachment = w.attachment(w.copy(*e.attachmentTime));
                w.message(w.copy(e.text), name, time, attachment);
            } else {
                const auto kind = std::is_same_v<Kind, Day>      ? Writer::day
                                  : std::is_same_v<Kind, Notice> ? Writer::notice
                                                                 : Writer::systemNotice;
                w.add(kind, w.copy(e.text));
            }
        },
        entry);
}

bool ChatTranscript::Entries::operator==(const Entries& other) const {
    if (size() != other.size())
        return false;
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i] != other[i])
            return false;
    return true;
}
