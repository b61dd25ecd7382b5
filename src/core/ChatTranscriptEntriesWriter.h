#pragma once

#include "core/ChatTranscript.h"

#include <cstring>
#include <stdexcept>

// Appends to a transcript's entry list: texts are written straight into the list's blocks, names and times
// are added once and named by their index. For the reader and the list itself.
class ChatTranscript::Entries::Writer {
public:
    // A text in the list's blocks.
    using Text = Span;
    enum Kind : quint32 { day = 0, notice = 1, systemNotice = 2, messageKind = 3 };

    explicit Writer(Entries& list) : list(list) {
        if (list.tail.block != Tail::none)
            base = const_cast<char16_t*>(
                reinterpret_cast<const char16_t*>(list.blocks[list.tail.block].constData()));
    }

    // Where to write a text of `n` units; `finish(n)` then names it.
    char16_t* start(qsizetype n) {
        if (n >= singleUnits)
            return startSingle(n);
        if (list.tail.block == Tail::none || list.tail.used + n + 1 > list.tail.size)
            newBlock();
        return base + list.tail.used;
    }
    Text finish(qsizetype n) {
        if (n >= singleUnits)
            return Text{quint32(list.blocks.size() - 1), 0, quint32(n)};
        Text t{list.tail.block, list.tail.used, quint32(n)};
        base[list.tail.used + n] = 0; // a string's text ends in a null
        list.tail.used += quint32(n + 1);
        return t;
    }
    Text copy(QStringView v) {
        char16_t* at = start(v.size());
        if (!v.isEmpty())
            std::memcpy(at, v.utf16(), size_t(v.size()) * sizeof(char16_t));
        return finish(v.size());
    }
    // A string kept whole as a block of its own, copying nothing.
    Text own(QString&& s) {
        checkLength(s.size());
        if (s.isNull())
            return copy(QStringView());
        const auto length = quint32(s.size());
        s.detach(); // ends in a null, and no other string writes to it
        list.blocks.push_back(std::move(s));
        return Text{quint32(list.blocks.size() - 1), 0, length};
    }

    QStringView view(Text t) const {
        return QStringView(list.blocks[t.block].constData() + t.offset, qsizetype(t.length));
    }
    QString string(Text t) const { return list.textOf(t); }

    quint32 addString(QString s) {
        list.strings.push_back(std::move(s));
        return quint32(list.strings.size() - 1);
    }
    const QString& stringAt(quint32 i) const { return list.strings[i]; }

    // An attachment time, named by its index.
    quint32 attachment(Text t) {
        list.attachments.push_back(t);
        return quint32(list.attachments.size() - 1);
    }
    QStringView attachmentView(quint32 i) const { return view(list.attachments[i]); }

    std::size_t size() const { return list.records.size(); }
    std::size_t kind(std::size_t i) const { return list.kind(i); }
    quint32 nameIndex(std::size_t i) const { return list.records[i].name; }

    void add(Kind kind, Text t, quint32 name = 0, quint32 time = 0, quint32 attachment = 0) {
        list.records.push_back(
            Record{quint32(kind) << kindShift | t.block, t.offset, t.length, name, time, attachment});
    }
    void message(Text t, quint32 name, quint32 time, std::optional<quint32> attachment) {
        add(messageKind, t, name, time, attachment ? *attachment + 1 : 0);
    }

private:
    static constexpr qsizetype firstBlockUnits = 32 * 1024;
    static constexpr qsizetype lastBlockUnits = 16 * 1024 * 1024 + 1024; // above 32 MB
    static constexpr qsizetype singleUnits = 4096; // a text this long is a block of its own
    Entries& list;
    char16_t* base = nullptr; // the tail block's units, written while no string shares that room

    static void checkLength(qsizetype n) {
        if (n > qsizetype(~quint32(0)))
            throw std::length_error("transcript text too long");
    }
    char16_t* startSingle(qsizetype n) {
        checkLength(n);
        list.blocks.emplace_back(n, Qt::Uninitialized);
        checkBlocks();
        return reinterpret_cast<char16_t*>(list.blocks.back().data());
    }
    void newBlock();

public:
    // Memory filled front to back once: large pages spare a fault for every few kilobytes.
    static void adviseHugePages(const void* data, std::size_t bytes);
    void checkBlocks() const {
        if (list.blocks.size() >= (size_t(1) << kindShift))
            throw std::length_error("too many transcript texts");
    }
};
