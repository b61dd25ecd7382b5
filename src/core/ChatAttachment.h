#pragma once

#include <QString>

#include <optional>

// A message whose text stands for something sent in the room (a file, a voice message, a video, an
// emoticon or photos): the messenger writes these as a fixed label, alone, in brackets or with a detail.
struct ChatAttachment {
    enum class Symbol { document, image, video, sticker, audio };

    // The label that matched, or for the photo-count form the whole trimmed text ("사진 3장").
    QString label;
    // What follows the label, typically the file name; nothing when nothing follows.
    std::optional<QString> detail;
    Symbol symbol = Symbol::document;

    bool operator==(const ChatAttachment&) const = default;

    // The attachment that a message's text stands for, or nothing for an ordinary message.
    static std::optional<ChatAttachment> recognize(const QString& text);

    // How many photos the message stands for: the number before the last character of the label's last
    // word ("사진 3장" gives 3), 1 when there is none.
    qint64 imageCount() const;

    static const QString fileLabel;        // "파일"
    static const QString voiceLabel;       // "음성메시지"
    static const QString voiceLabelSpaced; // "음성 메시지"
    static const QString videoLabel;       // "동영상"
    static const QString stickerLabel;     // "이모티콘"
    static const QString photoLabel;       // "사진"
};
