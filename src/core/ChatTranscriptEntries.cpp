#include "core/ChatTranscriptEntriesWriter.h"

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

QString ChatTranscript::Entries::textOf(const Record& r) const {
    const QString& block = blocks[r.head & ((quint32(1) << kindShift) - 1)];
    if (r.offset == 0 && qsizetype(r.length) == block.size())
        return block;
    // The block's own string, narrowed to the text: a copy that shares the block.
    QString s = block;
    QString::DataPointer& d = s.data_ptr();
    d.ptr += r.offset;
    d.size = r.length;
    return s;
}

ChatTranscript::Entry ChatTranscript::Entries::operator[](std::size_t i) const {
    const Record& r = records[i];
    switch (r.head >> kindShift) {
    case Writer::day:
        return Day{textOf(r)};
    case Writer::notice:
        return Notice{textOf(r)};
    case Writer::systemNotice:
        return SystemNotice{textOf(r)};
    default:
        return Message{strings[r.name], strings[r.time], textOf(r),
                       r.attachment ? std::optional<QString>(strings[r.attachment - 1]) : std::nullopt};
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
                    attachment = w.addString(*e.attachmentTime);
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
