/*
 * Stores and rebuilds the transcript's entries. An append goes through a Writer, which copies the
 * text into a block and then adds a fixed-size record saying where it lies; reading goes the other
 * way, from the record to a string that shares the block. The text must be in place before its
 * record is added, because the record holds its block number and offset. Copying a list duplicates
 * the records but shares the text blocks, and the copy appends to new blocks of its own.
 */
#include "core/ChatTranscriptEntriesWriter.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

void ChatTranscript::Entries::Writer::adviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::size_t large = std::size_t(2) << 20;
    // Any range of at least two large pages holds one whole aligned page, wherever it starts.
    if (bytes < 2 * large)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // Rounds the start up and the end down, so only whole pages are advised: 5 MB starting 1 MB
    // past a boundary gives 4 MB. The result of the call is ignored because the advice is only a
    // hint.
    const uintptr_t from = (begin + large - 1) & ~(large - 1);
    const uintptr_t to = (begin + bytes) & ~(large - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void ChatTranscript::Entries::Records::Free::operator()(Record* p) const {
    // A size of zero marks the first chunk, which came from malloc; the others must be unmapped
    // with their exact length.
    if (mapped)
        ::munmap(p, mapped);
    else
        std::free(p);
}

void ChatTranscript::Entries::Records::addChunk() {
    const std::size_t k = chunks.size();
    if (k == 0) {
        // No Record is constructed here, so a slot holds nothing meaningful until push_back() or a
        // copy writes it; `count` marks how far that has gone.
        void* p = std::malloc(firstChunk * sizeof(Record));
        if (!p)
            throw std::bad_alloc();
        chunks.emplace_back(static_cast<Record*>(p), Free{});
        return;
    }
    // Mapped rather than allocated, on a large-page boundary: large pages serve all of it, and freeing it
    // leaves the allocator's own choices for later allocations as they were.
    const std::size_t bytes = (std::size_t(1) << chunkBits) * sizeof(Record);
    constexpr std::size_t large = std::size_t(2) << 20;
    // A chunk is 262144 records of 24 bytes, 6 MB. Asking for 2 MB more guarantees an aligned 6 MB
    // inside: a mapping from 3 to 11 MB keeps 4 to 10 and gives back 1 MB at each end.
    void* mapped = ::mmap(nullptr, bytes + large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (begin + large - 1) & ~(large - 1);
    if (aligned > begin)
        ::munmap(mapped, aligned - begin);
    if (const uintptr_t end = begin + bytes + large; end > aligned + bytes)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    auto* p = reinterpret_cast<Record*>(aligned);
    // Growing the vector can throw before the chunk has an owner, so the mapping is released here.
    try {
        chunks.emplace_back(p, Free{bytes});
    } catch (...) {
        ::munmap(p, bytes);
        throw;
    }
    Writer::adviseHugePages(p, bytes);
}

ChatTranscript::Entries::Records& ChatTranscript::Entries::Records::operator=(const Records& other) {
    // Without this, clearing the chunks below would destroy the records about to be copied.
    if (this == &other)
        return *this;
    chunks.clear();
    // Zero until the copy is complete, so if reserve() throws, the list is left empty rather than
    // counting unwritten records.
    count = 0;
    reserve(other.count);
    for (std::size_t k = 0; k < chunks.size() && chunkStart(k) < other.count; ++k) {
        // Only filled slots are copied: with 1500 records, 1024 come from the first chunk and 476
        // from the second.
        const std::size_t n = std::min(other.count, chunkStart(k + 1)) - chunkStart(k);
        std::memcpy(chunks[k].get(), other.chunks[k].get(), n * sizeof(Record));
    }
    count = other.count;
    return *this;
}

void ChatTranscript::Entries::Writer::newBlock() {
    // A short transcript takes one small block. A longer one takes blocks larger than any the allocator would
    // take from its heap: freeing them leaves its choices for later allocations as they were, and only the
    // part written is ever resident.
    const qsizetype units = list.tail.block == Tail::none ? firstBlockUnits : lastBlockUnits;
    list.blocks.emplace_back(units, Qt::Uninitialized);
    // The block number shares a 32-bit field with the two-bit kind, so it must stay below 2^30.
    checkBlocks();
    base = reinterpret_cast<char16_t*>(list.blocks.back().data());
    adviseHugePages(base, std::size_t(units) * sizeof(char16_t));
    list.tail.block = quint32(list.blocks.size() - 1);
    list.tail.used = 0;
    list.tail.size = quint32(units);
}

ChatTranscript::Entries::Entries(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries)
        push_back(e);
}

ChatTranscript::Entries::Entries(const std::vector<Entry>& entries) {
    for (const Entry& e : entries)
        push_back(e);
}

QString ChatTranscript::Entries::textOf(Span t) const {
    const QString& block = blocks[t.block];
    if (t.offset == 0 && qsizetype(t.length) == block.size())
        return block;
    // The block's own string, narrowed to the text: a copy that shares the block.
    QString s = block;
    // Moving the pointer leaves the reference to the block in place, so the block outlives the
    // list if need be. The null that finish() wrote after each text ends the narrowed string, and
    // changing that string copies only its own part.
    QString::DataPointer& d = s.data_ptr();
    d.ptr += t.offset;
    d.size = t.length;
    return s;
}

ChatTranscript::Entry ChatTranscript::Entries::operator[](std::size_t i) const {
    const Record& r = records[i];
    // The head packs two values: 0x40000005 is kind 1, a notice, in block 5.
    const Span text{r.head & blockMask, r.offset, r.length};
    switch (r.head >> kindShift) {
    case Writer::day:
        return Day{textOf(text)};
    case Writer::notice:
        return Notice{textOf(text)};
    case Writer::systemNotice:
        return SystemNotice{textOf(text)};
    default:
        // Attachment indexes are stored plus one, so 3 means attachments[2] and 0 means none.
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
                // Copied in full before the message text: start() reserves nothing, so each text
                // must be finished before the next one starts.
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
    // Compares rebuilt values, so lists with the same entries are equal however their texts are
    // spread over blocks.
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i] != other[i])
            return false;
    return true;
}
