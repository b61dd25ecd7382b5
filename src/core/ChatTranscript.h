#pragma once

#include "core/TranscriptError.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// One conversation read from a transcript file that the messenger exported (plain-text or comma-separated
// layout). Made only by the reader below; a plain value afterwards.
struct ChatTranscript {
    // An ordinary message.
    struct Message {
        QString name; // the sender as written
        QString time; // as written (plain text), or hours and minutes (comma-separated)
        QString text; // the message's lines joined by "\n"
        // The message's day and time for linking photos: "2024-1-5 오후 3:04" (plain text, absent before the
        // first day) or "2024-01-05 15:04:09" (comma-separated, always present).
        std::optional<QString> attachmentTime;

        bool operator==(const Message&) const = default;
    };
    // A day divider: the divider's text, the date part of a dated line, or a comma-separated day label.
    struct Day {
        QString text;
        bool operator==(const Day&) const = default;
    };
    // A line that is no message.
    struct Notice {
        QString text;
        bool operator==(const Notice&) const = default;
    };
    // A room event written as a message (joined, left, manager changed, …); the sender is dropped.
    struct SystemNotice {
        QString text;
        bool operator==(const SystemNotice&) const = default;
    };
    using Entry = std::variant<Day, Notice, SystemNotice, Message>;

    // The entries in order, kept compactly: their texts lie side by side in shared blocks, and each name and
    // time is stored once. An entry is rebuilt as a value when it is read; its strings share the list's
    // memory as copies do, so reading one costs no allocation and changing it leaves the list as it was.
    class Entries {
    public:
        class Writer;

        Entries() = default;
        Entries(std::initializer_list<Entry> entries);
        // Not explicit: a list of entries is assigned as it is.
        Entries(const std::vector<Entry>& entries); // NOLINT(google-explicit-constructor)

        std::size_t size() const { return records.size(); }
        bool empty() const { return records.empty(); }
        std::size_t capacity() const { return records.capacity(); }
        void reserve(std::size_t n) { records.reserve(n); }

        Entry operator[](std::size_t i) const;
        Entry front() const { return (*this)[0]; }
        Entry back() const { return (*this)[size() - 1]; }
        // The index of the entry's alternative in `Entry`, without building it.
        std::size_t kind(std::size_t i) const { return records[i].head >> kindShift; }
        bool isMessage(std::size_t i) const { return kind(i) == 3; }

        void push_back(const Entry& entry);
        template <class... Args> void emplace_back(Args&&... args) {
            push_back(Entry(std::forward<Args>(args)...));
        }

        class const_iterator {
        public:
            using iterator_concept = std::random_access_iterator_tag;
            using iterator_category = std::input_iterator_tag;
            using value_type = Entry;
            using reference = Entry;
            using difference_type = std::ptrdiff_t;

            const_iterator() = default;
            Entry operator*() const { return (*list)[i]; }
            Entry operator[](difference_type n) const { return (*list)[std::size_t(difference_type(i) + n)]; }
            const_iterator& operator++() {
                ++i;
                return *this;
            }
            const_iterator operator++(int) {
                auto old = *this;
                ++i;
                return old;
            }
            const_iterator& operator--() {
                --i;
                return *this;
            }
            const_iterator operator--(int) {
                auto old = *this;
                --i;
                return old;
            }
            const_iterator& operator+=(difference_type n) {
                i = std::size_t(difference_type(i) + n);
                return *this;
            }
            const_iterator& operator-=(difference_type n) { return *this += -n; }
            friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
            friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
            friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
            friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
                return difference_type(a.i) - difference_type(b.i);
            }
            bool operator==(const const_iterator& o) const { return i == o.i; }
            auto operator<=>(const const_iterator& o) const { return i <=> o.i; }

        private:
            friend class Entries;
            const_iterator(const Entries* list, std::size_t i) : list(list), i(i) {}
            const Entries* list = nullptr;
            std::size_t i = 0;
        };
        using iterator = const_iterator;
        using value_type = Entry;
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size()}; }

        bool operator==(const Entries& other) const;

    private:
        static constexpr int kindShift = 30;
        static constexpr quint32 blockMask = (quint32(1) << kindShift) - 1;
        // A text: where it lies in `blocks`.
        struct Span {
            quint32 block = 0;
            quint32 offset = 0;
            quint32 length = 0;
        };
        // One entry: its kind and text, and for a message its sender, time and attachment time.
        struct Record {
            quint32 head = 0;       // kind << kindShift | the text's block
            quint32 offset = 0;     // the text's start in its block
            quint32 length = 0;     // the text's length
            quint32 name = 0;       // in `strings`
            quint32 time = 0;       // in `strings`
            quint32 attachment = 0; // in `attachments`, plus one; 0 when there is none
        };
        // The block that new texts go to and how much of it is taken. A copy of the list writes to blocks of
        // its own: the two may share the earlier ones, never the room after them.
        struct Tail {
            static constexpr quint32 none = ~quint32(0);
            quint32 block = none;
            quint32 used = 0;
            quint32 size = 0; // of the block, in units
            Tail() = default;
            Tail(const Tail&) {}
            Tail& operator=(const Tail&) { return *this = Tail(); }
            Tail(Tail&& o) noexcept : block(o.block), used(o.used), size(o.size) { o.block = none; }
            Tail& operator=(Tail&& o) noexcept {
                block = o.block;
                used = o.used;
                size = o.size;
                o.block = none;
                return *this;
            }
        };
        // The records, in chunks that never move: the list grows without copying what it holds and without a
        // guess at its size.
        class Records {
        public:
            Records() = default;
            Records(const Records& other) { *this = other; }
            Records& operator=(const Records& other);
            Records(Records&& other) noexcept : chunks(std::move(other.chunks)), count(other.count) {
                other.count = 0;
            }
            Records& operator=(Records&& other) noexcept {
                chunks = std::move(other.chunks);
                count = other.count;
                other.count = 0;
                return *this;
            }

            std::size_t size() const { return count; }
            bool empty() const { return count == 0; }
            std::size_t capacity() const { return chunkStart(chunks.size()); }
            void reserve(std::size_t n) {
                while (capacity() < n)
                    addChunk();
            }
            const Record& operator[](std::size_t i) const { return at(i); }
            void push_back(const Record& r) {
                if (count == capacity())
                    addChunk();
                at(count++) = r;
            }

        private:
            static constexpr std::size_t firstChunk = 1024;
            static constexpr int chunkBits = 18; // 6 MB: large pages serve all of it
            // A chunk's own memory: the first from the allocator, the others mapped whole.
            struct Free {
                std::size_t mapped = 0; // bytes, for a mapped chunk
                void operator()(Record* p) const;
            };
            std::vector<std::unique_ptr<Record[], Free>> chunks;
            std::size_t count = 0;

            static std::size_t chunkStart(std::size_t k) {
                return k == 0 ? 0 : firstChunk + ((k - 1) << chunkBits);
            }
            Record& at(std::size_t i) const {
                if (i < firstChunk)
                    return chunks[0][i];
                i -= firstChunk;
                return chunks[1 + (i >> chunkBits)][i & ((std::size_t(1) << chunkBits) - 1)];
            }
            void addChunk();
        };
        Records records;
        std::vector<QString> blocks;  // texts, side by side, each followed by a null
        std::vector<QString> strings; // names and times
        std::vector<Span> attachments;
        Tail tail;

        QString textOf(Span s) const;
    };

    QString title;
    Entries entries;
    // The distinct senders of messages, in the localized standard order.
    QStringList participants;
    int messageCount = 0;

    // The participant canonically equal to `name` (no trimming, no case folding), if any.
    std::optional<QString> matchingParticipant(const QString& name) const;

    // Reads and parses one transcript file. `title` is the fallback title; without one, the title part of
    // a saved transcript's file name, else the file name without its extension. Only a regular file is read
    // (a link counts as what it names), and only as far as its size when opened. Throws FileSystemError
    // when the file cannot be read (a directory, device or pipe among them, and running out of memory),
    // TranscriptError (encoding, malformedExport, noMessages).
    static ChatTranscript read(const QString& path, const std::optional<QString>& title);
    // Parses decoded text; `fallbackTitle` is the title when the text names none.
    // Throws TranscriptError (malformedExport, noMessages).
    static ChatTranscript parse(const QString& text, const QString& fallbackTitle);
    // The text of file bytes (UTF-16 after a byte-order mark, else UTF-8), or nothing. With `isPrefix` the
    // bytes are the start of a longer file and may end inside a character.
    static std::optional<QString> decode(QByteArrayView data, bool isPrefix);
    // The title that a transcript shows in the archive, from its first 24 lines; nothing when the text does
    // not look like a transcript.
    static std::optional<QString> previewTitle(const QString& text, const QString& fallback);
    // Whether a message's whole text from `name` is a room event rather than an ordinary message.
    static bool isSystemNotice(const QString& text, const QString& name);
};
