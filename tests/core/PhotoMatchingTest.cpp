/*
 * Checks which files of a room's folder the matcher links to which transcript entries, and what it
 * reports as left over. A matching test builds a Room with real files, may store a download order
 * beside them, and calls Room::match, which turns short Msg records into a transcript. The order
 * has to be written before match, since match reads it back from the folder. The names helpers cut
 * paths down to file names, so expectations don't depend on the temporary folder. PhotoTime, which
 * reads message times, is tested by itself first.
 */
#include "core/PhotoMatching.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct Msg {
    QString text;
    QString time; // attachment time; empty for none
};

// A room's "첨부" folder built by the test, and a transcript whose entry 0 is a day divider, so that every
// message's entry index is its position in the list plus one.
class Room {
public:
    // Each file holds its own name as contents, so none is empty. A.jpg and a.jpg become two files
    // only on a case-sensitive file system, which the name tests count on.
    explicit Room(const QStringList& files) {
        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(name.toUtf8());
        }
    }
    QString path(const QString& name) const { return QDir::cleanPath(dir.filePath(name)); }
    // The regular files in the localized standard order, as the export hands them over.
    QStringList candidates() const {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        text::sortStandard(names);
        QStringList paths;
        for (const QString& n : names)
            paths.append(path(n));
        return paths;
    }
    // Each inner list is one run with the newest photo first. The order is saved in the room's own
    // folder, where order() looks for it.
    void writeOrder(const QList<QStringList>& runs) const { PhotoDownloadOrder{runs}.write(dir.path()); }
    std::optional<PhotoDownloadOrder> order() const { return PhotoDownloadOrder::read(dir.path()); }

    // Turns messages[i] into entry i + 1. Matching by time is off unless asked for, so tests of
    // names and of the download order can't pass through a lucky time.
    PhotoMatching::Outcome match(const std::vector<Msg>& messages, bool photos = true, bool files = true,
                                 bool times = false) const {
        ChatTranscript t;
        t.title = QStringLiteral("방");
        t.entries.push_back(ChatTranscript::Day{QStringLiteral("2024년 3월 5일 화요일")});
        for (const Msg& m : messages) {
            ChatTranscript::Message message{QStringLiteral("친구"), QStringLiteral("오후 3:07"), m.text, {}};
            if (!m.time.isEmpty())
                message.attachmentTime = m.time;
            t.entries.push_back(message);
        }
        return PhotoMatching::match(t, photos, files, times, candidates(), photos ? order() : std::nullopt);
    }

private:
    QTemporaryDir dir;
};

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Entry index -> file names (not paths), for compact expectations.
std::map<int, QStringList> names(const QHash<int, QStringList>& photos) {
    // QHash iterates in no fixed order, while std::map sorts by entry index. The order of files
    // within one entry is kept, as the tests check it.
    std::map<int, QStringList> out;
    for (auto it = photos.cbegin(); it != photos.cend(); ++it) {
        QStringList n;
        for (const QString& p : it.value())
            n.append(QFileInfo(p).fileName());
        out[it.key()] = n;
    }
    return out;
}
std::map<int, QString> names(const QHash<int, QString>& links) {
    std::map<int, QString> out;
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        out[it.key()] = QFileInfo(it.value()).fileName();
    return out;
}
QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out.append(QFileInfo(p).fileName());
    return out;
}

} // namespace

// The pattern checks the shape of a time and PhotoTime::make its ranges, so impossible times such
// as 24:00 still have to match the pattern before make refuses them.
TEST(PhotoTimeTest, ReadsMessageTimes) {
    struct Case {
        const char* time;
        // Year, month, day, hour and minute as one decimal number: 2024-3-5 15:07 gives
        // 202403051507. nullopt means that make must refuse the time.
        std::optional<qint64> minute;
        std::optional<int> second;
    };
    // 오후 and PM add 12 hours except at 12, so 오후 3:07 is 15:07 and 오후 12:30 stays 12:30; 오전 12:30
    // becomes 00:30. An hour of 13 together with such a marker is refused rather than read as a
    // 24-hour time.
    const Case cases[] = {
        {"2024-3-5 오후 12:30", 202403051230, std::nullopt},
        {"2024-3-5 오전 12:30", 202403050030, std::nullopt},
        {"2024-3-5 오후 3:07", 202403051507, std::nullopt},
        {"2024-3-5 3:04 PM", 202403051504, std::nullopt},
        {"2024-3-5 3:04 pm", 202403051504, std::nullopt},
        {"2024-3-5 12:04 AM", 202403050004, std::nullopt},
        {"2024-3-5 15:04", 202403051504, std::nullopt},
        {"2024-01-05 15:04:09", 202401051504, 9},
        {"2024-3-5 오후 13:04", std::nullopt, std::nullopt},
        {"2024-3-5 24:00", std::nullopt, std::nullopt},
        {"2024-13-5 10:00", std::nullopt, std::nullopt},
        {"2024-3-5 10:60", std::nullopt, std::nullopt},
        {"2024-3-5 10:00:60", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString at = u(c.time);
        SCOPED_TRACE(at.toStdString());
        ASSERT_TRUE(PhotoTime::messagePattern().match(at).hasMatch());
        // make finds the half of the day in the text it is given; upper case lets "pm" count like
        // "PM".
        const std::optional<PhotoTime> time = PhotoTime::make(PhotoTime::numbers(at), at.toUpper());
        ASSERT_EQ(time.has_value(), c.minute.has_value());
        if (time) {
            EXPECT_EQ(time->minute, *c.minute);
            EXPECT_EQ(time->second, c.second);
        }
    }
    EXPECT_FALSE(PhotoTime::messagePattern().match(u("3월 5일 오후 3:07")).hasMatch());
    // numbers leaves the hour as written: 3 here, though 오후 is in the text. The shift to 15 is
    // made in make.
    EXPECT_EQ(PhotoTime::numbers(u("2024-3-5 오후 3:07")), (QList<qint64>{2024, 3, 5, 3, 7}));
    // Number characters that are no ASCII digits end up as dropped pieces, not as zeros.
    EXPECT_EQ(PhotoTime::numbers(u("½ 12٣4 x99999999999999999999y 7")), (QList<qint64>{7}));
    // A year too large for the number is no time rather than an overflow.
    EXPECT_FALSE(PhotoTime::make({999999999999, 1, 1, 0, 0}, QString()).has_value());
    EXPECT_FALSE(PhotoTime::make({2024, 1, 1, 0}, QString()).has_value());
}

TEST(PhotoMatchingTest, LinksMessagesToTheFilesTheyName) {
    const QString nfdName =
        QString::fromUtf8("\u1112\u1169\u11BC.pdf"); // "홍.pdf" decomposed, as a Mac copy may leave it
    const Room room({"계약서.pdf", "Photo.JPG", "pic.svg", "data.bin", "A.jpg", "a.jpg", nfdName, "clip.mp4",
                     "KakaoTalk_Photo_2024-03-05-15-07-09.jpg"});
    const PhotoMatching::Outcome out = room.match({
        {"[파일] 계약서.pdf", {}}, // 1: file
        {"파일: photo.jpg", {}},   // 2: a document naming an image, any letter case
        {"사진: pic.svg", {}},     // 3: SVG is no photo
        {"사진: data.bin", {}},    // 4: nor is a file without an image type
        {"파일: a.JPG", {}},       // 5: two files answer to that name
        {"파일: 홍.pdf", {}},      // 6: composed against decomposed
        {"동영상: clip.mp4", {}},  // 7
        {"이모티콘", {}},          // stickers never take part
        {"[파일] 계약서.pdf", {}}, // 9: a second message naming the same file gets it too
        {"사진", {}},              // 10: nothing to go by
        {"파일: missing.zip", {}}, // 11
        {"사진: photo.jpg", {}},   // 12: a photo message naming a photo
    });
    // Links carry the name as it is on disk, not as the message spells it: entry 2 says photo.jpg
    // and gets Photo.JPG, entry 6 gets the decomposed name.
    EXPECT_EQ(names(out.fileLinks),
              (std::map<int, QString>{
                  {1, "계약서.pdf"}, {2, "Photo.JPG"}, {6, nfdName}, {7, "clip.mp4"}, {9, "계약서.pdf"}}));
    // A document link doesn't use a photo up: entry 2 links to Photo.JPG and entry 12 still shows
    // it.
    EXPECT_EQ(names(out.photos), (std::map<int, QStringList>{{12, {"Photo.JPG"}}}));
    // Photos taken by no photo message go to the closing section, in candidate order (SVG excluded).
    EXPECT_EQ(names(out.unmatchedPhotos),
              (QStringList{"A.jpg", "a.jpg", "KakaoTalk_Photo_2024-03-05-15-07-09.jpg"}));
    EXPECT_EQ(out.unmatchedCount, 5); // 3, 4, 5, 10, 11
}

TEST(PhotoMatchingTest, OptionsDecideWhichMessagesTakePart) {
    const Room room({"a.pdf", "p.jpg", "q.jpg"});
    const std::vector<Msg> messages{
        {"파일: a.pdf", {}}, {"사진: p.jpg", {}}, {"사진", {}}, {"음성메시지", {}}};
    struct Case {
        bool photos, files;
        std::map<int, QString> links;
        std::map<int, QStringList> photoMap;
        QStringList unmatched;
        int unmatchedCount;
    };
    // With both options on, the unnamed photo and the voice message are left over, giving 2. With
    // files only, just the voice message counts; with photos only, just the unnamed photo. With
    // photos off q.jpg isn't reported either, although no message took it.
    const Case cases[] = {
        {true, true, {{1, "a.pdf"}}, {{2, {"p.jpg"}}}, {"q.jpg"}, 2},
        {false, true, {{1, "a.pdf"}}, {}, {}, 1},
        {true, false, {}, {{2, {"p.jpg"}}}, {"q.jpg"}, 1},
        {false, false, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.photos << c.files);
        const PhotoMatching::Outcome out = room.match(messages, c.photos, c.files);
        EXPECT_EQ(names(out.fileLinks), c.links);
        EXPECT_EQ(names(out.photos), c.photoMap);
        EXPECT_EQ(names(out.unmatchedPhotos), c.unmatched);
        EXPECT_EQ(out.unmatchedCount, c.unmatchedCount);
    }
}

TEST(PhotoMatchingTest, PlacesUnnamedPhotosBetweenAnchorsByTheDownloadOrder) {
    // Message positions: anchor a.jpg, two unnamed photos, anchor d.jpg.
    const std::vector<Msg> messages{{"사진: a.jpg", {}}, {"사진", {}}, {"사진", {}}, {"사진: d.jpg", {}}};
    struct Case {
        const char* what;
        QStringList files;
        // Read backwards this is the sending order: d, c, b, a means that a came first, so the two
        // messages between the anchors get b and then c.
        QList<QStringList> newestFirstRuns;
        std::map<int, QStringList> photos;
    };
    const QStringList abcd{"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    // Messages between two anchors are filled only if the run holds exactly as many usable photos
    // there as they ask for. Here they ask for two; with b, c and x there are three, and with c
    // missing on disk only b is usable, so in both cases neither message gets anything.
    const Case cases[] = {
        {"two photos between the anchors",
         abcd,
         {{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}},
         {{1, {"a.jpg"}}, {2, {"b.jpg"}}, {3, {"c.jpg"}}, {4, {"d.jpg"}}}},
        {"names spelled otherwise still find their files",
         abcd,
         {{"D.JPG", "C.jpg", "B.jpg", "A.jpg"}},
         {{1, {"a.jpg"}}, {2, {"b.jpg"}}, {3, {"c.jpg"}}, {4, {"d.jpg"}}}},
        {"three photos between: counts differ",
         {"a.jpg", "b.jpg", "c.jpg", "x.jpg", "d.jpg"},
         {{"d.jpg", "x.jpg", "c.jpg", "b.jpg", "a.jpg"}},
         {{1, {"a.jpg"}}, {4, {"d.jpg"}}}},
        {"anchors in the opposite order skip the run",
         abcd,
         {{"a.jpg", "c.jpg", "b.jpg", "d.jpg"}},
         {{1, {"a.jpg"}}, {4, {"d.jpg"}}}},
        {"a name of the run that is not downloaded leaves a hole",
         {"a.jpg", "b.jpg", "d.jpg"},
         {{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}},
         {{1, {"a.jpg"}}, {4, {"d.jpg"}}}},
        {"anchors of two runs do not make a pair",
         abcd,
         {{"d.jpg", "c.jpg"}, {"b.jpg", "a.jpg"}},
         {{1, {"a.jpg"}}, {4, {"d.jpg"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Room room(c.files);
        room.writeOrder(c.newestFirstRuns);
        const PhotoMatching::Outcome out = room.match(messages);
        EXPECT_EQ(names(out.photos), c.photos);
        // All four are photo messages, so those without an entry are the unmatched ones: 0 in the
        // first two cases, 2 in the others.
        EXPECT_EQ(out.unmatchedCount, 4 - int(c.photos.size()));
    }
}

TEST(PhotoMatchingTest, OrderedMatchingHonoursPhotoCountsAndNeedsTwoAnchors) {
    const QList<QStringList> run{{"e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}};
    const QStringList files{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    {
        const Room room(files);
        room.writeOrder(run);
        const PhotoMatching::Outcome out =
            room.match({{"사진: a.jpg", {}}, {"사진 2장", {}}, {"사진", {}}, {"사진: e.jpg", {}}});
        // The messages ask for 2 + 1 photos and the run has b, c and d between the anchors. Taken
        // oldest first, b and c go to entry 2 and d to entry 3.
        EXPECT_EQ(names(out.photos),
                  (std::map<int, QStringList>{
                      {1, {"a.jpg"}}, {2, {"b.jpg", "c.jpg"}}, {3, {"d.jpg"}}, {4, {"e.jpg"}}}));
        EXPECT_TRUE(out.unmatchedPhotos.isEmpty());
    }
    {
        // "사진 0장" between the anchors stops the pair.
        const Room room(files);
        room.writeOrder(run);
        const PhotoMatching::Outcome out =
            room.match({{"사진: a.jpg", {}}, {"사진 3장", {}}, {"사진 0장", {}}, {"사진: e.jpg", {}}});
        // 3 + 0 equals the three photos between the anchors, so the sum alone would fit; the zero
        // count still leaves both messages empty and just the two anchors keep a photo.
        EXPECT_EQ(out.photos.size(), 2);
    }
    {
        // One anchored file, named by two messages: no second anchor, nothing changes.
        const Room room(files);
        room.writeOrder(run);
        const PhotoMatching::Outcome out =
            room.match({{"사진: a.jpg", {}}, {"사진", {}}, {"사진: a.jpg", {}}});
        EXPECT_EQ(names(out.photos), (std::map<int, QStringList>{{1, {"a.jpg"}}, {3, {"a.jpg"}}}));
    }
    {
        // Photos off: the order is not even read.
        const Room room(files);
        room.writeOrder(run);
        const PhotoMatching::Outcome out =
            room.match({{"사진: a.jpg", {}}, {"사진", {}}, {"사진: c.jpg", {}}}, false, true);
        EXPECT_TRUE(out.photos.isEmpty());
        EXPECT_TRUE(out.unmatchedPhotos.isEmpty());
        EXPECT_EQ(out.unmatchedCount, 0);
    }
}

TEST(PhotoMatchingTest, NamesThatDifferOnlyInLetterCaseNeverPutOnePhotoTwiceOnAMessage) {
    // The run names "b.jpg" and "B.jpg", but only one such file exists: both names lead to it.
    const Room room({"a.jpg", "b.jpg", "d.jpg"});
    room.writeOrder({{"d.jpg", "B.jpg", "b.jpg", "a.jpg"}});
    const PhotoMatching::Outcome out =
        room.match({{"사진: a.jpg", {}}, {"사진 2장", {}}, {"사진: d.jpg", {}}});
    // Between the anchors are two names for two wanted photos, so the count fits, but both lead to
    // b.jpg. Entry 2 gets nothing rather than b.jpg twice or one photo too few.
    EXPECT_EQ(names(out.photos), (std::map<int, QStringList>{{1, {"a.jpg"}}, {3, {"d.jpg"}}}));
    EXPECT_EQ(names(out.unmatchedPhotos), QStringList{"b.jpg"});
}

TEST(PhotoMatchingTest, MatchesPhotosByTheTimeInTheirNames) {
    const QString p = QStringLiteral("KakaoTalk_Photo_");
    struct Case {
        const char* what;
        QStringList files;
        std::vector<Msg> messages;
        std::map<int, QStringList> photos;
    };
    // A message without seconds takes the photos of its whole minute, and only when their number
    // equals the number it asks for: plain 사진 asks for one, so 15:07:09 and 15:07:30 together are
    // ambiguous. With seconds in the message such a pair separates. Several photos of one message
    // are ordered by code point, where 09-10 comes before 09-9 because '1' is less than '9'.
    const Case cases[] = {
        {"one photo of that minute",
         {p + "2024-03-05-15-07-09.jpg", p + "2024-03-05-15-08-00.jpg"},
         {{"사진", "2024-3-5 오후 3:07"}},
         {{1, {p + "2024-03-05-15-07-09.jpg"}}}},
        {"two candidates for one photo",
         {p + "2024-03-05-15-07-09.jpg", p + "2024-03-05-15-07-30.jpg"},
         {{"사진", "2024-3-5 오후 3:07"}},
         {}},
        {"two photos of one message, in code-point order of their names",
         {p + "2024-03-05-15-07-30.jpg", p + "2024-03-05-15-07-09_2.jpg", p + "2024-03-05-15-07-09.jpg"},
         {{"사진 3장", "2024-3-5 15:07"}},
         {{1,
           {p + "2024-03-05-15-07-09.jpg", p + "2024-03-05-15-07-09_2.jpg", p + "2024-03-05-15-07-30.jpg"}}}},
        {"code-point order, not the localized order",
         {p + "2024-03-05-15-07-09-9.jpg", p + "2024-03-05-15-07-09-10.jpg"},
         {{"사진 2장", "2024-3-5 15:07"}},
         {{1, {p + "2024-03-05-15-07-09-10.jpg", p + "2024-03-05-15-07-09-9.jpg"}}}},
        {"two messages claim the one file",
         {p + "2024-03-05-15-07-09.jpg"},
         {{"사진", "2024-3-5 오후 3:07"}, {"사진", "2024-3-5 오후 3:07"}},
         {}},
        {"seconds narrow the candidates",
         {p + "2024-01-05-15-04-09.jpg", p + "2024-01-05-15-04-10.jpg"},
         {{"사진", "2024-01-05 15:04:09"}, {"사진", "2024-01-05 15:04:10"}},
         {{1, {p + "2024-01-05-15-04-09.jpg"}}, {2, {p + "2024-01-05-15-04-10.jpg"}}}},
        {"a name with a copy number is a candidate",
         {p + "2024-03-05-15-07-09 (2).jpg"},
         {{"사진", "2024-3-5 오후 3:07"}},
         {{1, {p + "2024-03-05-15-07-09 (2).jpg"}}}},
        {"names without seconds or of another prefix are not",
         {p + "2024-03-05-15-07.jpg", "KakaoTalk_Video_2024-03-05-15-07-09.jpg",
          "IMG_2024-03-05-15-07-09.jpg"},
         {{"사진", "2024-3-5 오후 3:07"}},
         {}},
        {"an impossible message time is not matched",
         {p + "2024-03-05-13-04-00.jpg"},
         {{"사진", "2024-3-5 오후 13:04"}},
         {}},
        {"a named photo keeps its own and leaves the rest to time",
         {p + "2024-03-05-15-07-09.jpg", p + "2024-03-05-15-07-10.jpg"},
         {{"사진: KakaoTalk_Photo_2024-03-05-15-07-10.jpg", "2024-3-5 오후 3:07"},
          {"사진", "2024-3-5 오후 3:07"}},
         {{1, {p + "2024-03-05-15-07-10.jpg"}}, {2, {p + "2024-03-05-15-07-09.jpg"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Room room(c.files);
        const PhotoMatching::Outcome out = room.match(c.messages, true, true, true);
        EXPECT_EQ(names(out.photos), c.photos);
        // Each file is either on a message or left over. No case puts one file on two messages, so
        // the placed ones can simply be counted: the first case has 2 files, 1 placed and 1 left.
        EXPECT_EQ(
            out.unmatchedPhotos.size(), c.files.size() - [&] {
                qsizetype n = 0;
                for (const auto& [index, files] : c.photos)
                    n += files.size();
                return n;
            }());
        // Without time matching nobody gets a photo by time.
        const PhotoMatching::Outcome plain = room.match(c.messages, true, true, false);
        // A colon marks a message that names its photo, so these are the only ones that may still
        // have one. Entry 0 is the day, hence index - 1.
        for (const auto& [index, files] : names(plain.photos))
            EXPECT_TRUE(c.messages[index - 1].text.contains(QLatin1Char(':')));
    }
}
