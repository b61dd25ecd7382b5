/*
 * These tests export conversations into real temporary folders and check what is left on disk.
 * ChatExport::save turns a transcript and the room's "첨부" folder into a PDF, a transcript copy and
 * the "사진" and "파일" folders, and the checks compare folder listings, counts, PDF pages and links.
 * saveObserved reports each step to a callback, which the tests use to cancel, fail, kill or
 * disturb an export at a chosen point. Throughout, a failed export must take back its own
 * additions, reused copies must stay, and links must not lead it outside the room. Separate tests
 * cover the naming of copies and the resolving of PDF links.
 */
#include "core/ChatExport.h"

#include "core/TranscriptError.h"
#include "platform/DirHandle.h"
#include "platform/FileSystemError.h"

#include "FontFixtures.h"
#include "OrdinaryUser.h"
#include "PdfReader.h"
#include "PhotoFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Sender and clock time are fixed, so a test varies only the text. attachmentTime stays empty, and
// the time-matching test sets it itself.
ChatTranscript::Message message(const QString& text) {
    return ChatTranscript::Message{QStringLiteral("홍길동"), QStringLiteral("오후 3:04"), text, std::nullopt};
}

// The title names the room's folder, so the default "가족" has to agree with the path room() builds
// in the fixture.
ChatTranscript transcript(std::vector<ChatTranscript::Entry> entries,
                          const QString& title = QStringLiteral("가족")) {
    ChatTranscript t;
    t.title = title;
    t.entries = std::move(entries);
    return t;
}

// The visible and hidden entries of a folder, sorted.
QStringList entries(const QString& folder) {
    // Hidden brings out leftover dot folders, and System brings out dangling links, which a plain
    // listing leaves out. Leftovers of an export would otherwise go unnoticed.
    QStringList list =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The sort is by character code, so expected lists put ASCII names before Hangul ones:
    // "clip.mp4" comes before "계약서 v2.pdf".
    list.sort();
    return list;
}

// ASSERT_TRUE returns only from this helper. A link that cannot be made is reported as a failure,
// but the calling test carries on.
void link(const QString& target, const QString& at) {
    ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
}

// Gives each test its own export folder with a saved transcript in it. The room folder and "첨부"
// are not made here, so a test can start without them.
class ChatExportTest : public ::testing::Test {
protected:
    // The members below are already initialised when this body runs, so both paths can be used.
    // The folder has to exist before the transcript is saved into it.
    ChatExportTest() {
        QDir().mkpath(exportFolder);
        fixtures::save(source, "가족 님과 카카오톡 대화\n");
    }

    // Where an export of a transcript titled "가족" lands. It only builds the path and creates
    // nothing.
    QString room() const { return exportFolder + QStringLiteral("/Quillary/가족"); }
    QString attachments() const { return room() + QStringLiteral("/첨부"); }
    // Makes "첨부" on first use and returns what the save helper returns, which one test uses as its
    // transcript path.
    QString put(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(attachments());
        return fixtures::save(attachments() + QLatin1Char('/') + name, bytes);
    }
    // The size doubles as a way to get different pictures: tests that need photos with distinct
    // contents pass distinct sizes.
    QString putPhoto(const QString& name, int width = 120, int height = 80) {
        QDir().mkpath(attachments());
        return fixtures::saveJpeg(attachments() + QLatin1Char('/') + name, width, height);
    }

    // Passes "나" as the user's own name, while message() always writes another sender, so the
    // messages here come from the other side.
    ChatExport::Result save(const ChatTranscript& t, ChatExport::Options options = {}) {
        return ChatExport::save(t, QStringLiteral("나"), source, exportFolder, options);
    }

    // Declaration order matters: exportFolder is built from dir, and source from exportFolder.
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    const QString source = exportFolder + QStringLiteral("/가족_2024-01-05_153000.txt");
};

TEST_F(ChatExportTest, PlacesThePdfTheTranscriptAndTheRoomsFiles) {
    // Only a.jpg is named by a message. b.jpg is there to show that a photo without a message is
    // still copied and printed.
    putPhoto(QStringLiteral("a.jpg"));
    putPhoto(QStringLiteral("b.jpg"));
    put(QStringLiteral("계약서 v2.pdf"), "contract");
    put(QStringLiteral("clip.mp4"), "video");
    put(QStringLiteral("drawing.svg"), "<svg/>");
    put(QStringLiteral(".quillary-photo-order.json"), R"({"newestFirstRuns":[]})");
    put(QStringLiteral(".hidden.jpg"), "hidden");
    // A link and a folder that both carry a photo's ending. Neither may be copied or counted,
    // since only regular files take part.
    link(attachments() + QStringLiteral("/a.jpg"), attachments() + QStringLiteral("/link.jpg"));
    QDir().mkpath(attachments() + QStringLiteral("/folder.jpg"));

    const ChatTranscript t =
        transcript({message(QStringLiteral("사진: a.jpg")), message(QStringLiteral("파일: 계약서 v2.pdf")),
                    message(QStringLiteral("사진")),     // no file: unmatched
                    message(QStringLiteral("동영상"))}); // no file: unmatched
    const ChatExport::Result result = save(t);

    EXPECT_EQ(result.folder, room());
    EXPECT_EQ(result.pdf, room() + QStringLiteral("/가족_2024-01-05_153000.pdf"));
    EXPECT_EQ(result.photoCount, 2);
    // Three files: the contract, the clip and drawing.svg, which goes with the files rather than
    // the photos. The two dot files are left out.
    EXPECT_EQ(result.fileCount, 3);
    // The bare "사진" and "동영상" messages name no file. That b.jpg and clip.mp4 are lying there does
    // not tie them to these messages.
    EXPECT_EQ(result.unmatchedCount, 2);
    EXPECT_TRUE(result.hasAttachmentLinks);
    EXPECT_EQ(entries(room()),
              (QStringList{QStringLiteral("가족_2024-01-05_153000.pdf"),
                           QStringLiteral("가족_2024-01-05_153000.txt"), QStringLiteral("사진"),
                           QStringLiteral("첨부"), QStringLiteral("파일")}));
    EXPECT_EQ(entries(room() + QStringLiteral("/사진")),
              (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    EXPECT_EQ(entries(room() + QStringLiteral("/파일")),
              (QStringList{QStringLiteral("clip.mp4"), QStringLiteral("drawing.svg"),
                           QStringLiteral("계약서 v2.pdf")}));

    // The PDF: a on its message, b in the closing section, the contract linked relatively.
    const pdf::Reader reader(result.pdf);
    ASSERT_TRUE(reader.loaded());
    EXPECT_EQ(reader.title(), QStringLiteral("가족"));
    // The first page holds the conversation and the second the closing section, where b.jpg is
    // printed.
    ASSERT_EQ(reader.pageCount(), 2);
    EXPECT_TRUE(reader.text(1).contains(QStringLiteral("첨부 사진")));
    const auto links = reader.links(0);
    // Only the contract is linked: a photo is drawn in place, and the unmatched messages have
    // nothing to point at.
    ASSERT_EQ(links.size(), 1u);
    // The link is relative and percent-encoded as UTF-8, with "파일" as six escapes and the blank as
    // %20. Being relative, it still works after the whole room folder is moved.
    EXPECT_EQ(links[0].uri, QStringLiteral("%ED%8C%8C%EC%9D%BC/%EA%B3%84%EC%95%BD%EC%84%9C%20v2.pdf"));
    // What the viewer hands back resolves to the placed copy.
    EXPECT_EQ(ChatExport::resolveAttachmentLink(QUrl(links[0].uri), result.pdf),
              room() + QStringLiteral("/파일/계약서 v2.pdf"));
}

TEST_F(ChatExportTest, OddFileNamesSurviveTheRoundTripThroughThePdf) {
    // These names hold characters with a meaning in URLs or PDF strings: # and ? would cut a path
    // short, % starts an escape, and parentheses and the backslash are special in PDF strings.
    const QStringList names{QStringLiteral("it's #1 (final)?.pdf"), QStringLiteral("100% 확인\\결과.hwp"),
                            QStringLiteral("a&b=c;d.txt")};
    std::vector<ChatTranscript::Entry> messages;
    for (const QString& name : names) {
        put(name, name.toUtf8());
        messages.push_back(message(QStringLiteral("파일: ") + name));
    }
    const ChatExport::Result result = save(transcript(messages));
    const auto links = pdf::Reader(result.pdf).links(0);
    ASSERT_EQ(links.size(), std::size_t(names.size()));
    QStringList resolved;
    for (const pdf::Link& link : links)
        resolved << QFileInfo(
                        ChatExport::resolveAttachmentLink(QUrl(link.uri), result.pdf).value_or(QString()))
                        .fileName();
    // Both lists are sorted because only the set of names matters here, not the order of the links
    // on the page.
    resolved.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(resolved, expected);
}

TEST_F(ChatExportTest, ASecondExportReusesEveryCopyAndNumbersThePdf) {
    putPhoto(QStringLiteral("a.jpg"));
    put(QStringLiteral("memo.txt"), "memo");
    const ChatTranscript t =
        transcript({message(QStringLiteral("사진: a.jpg")), message(QStringLiteral("파일: memo.txt"))});
    const ChatExport::Result first = save(t);
    const ChatExport::Result second = save(t);
    // The PDF is not reused, even for the same transcript. Its first name is taken, so the second
    // gets " 2" before the ending.
    EXPECT_EQ(second.pdf, room() + QStringLiteral("/가족_2024-01-05_153000 2.pdf"));
    // Reused copies count as well: the numbers tell how many photos and files belong to the
    // export, not how many were newly written.
    EXPECT_EQ(second.photoCount, first.photoCount);
    EXPECT_EQ(second.fileCount, first.fileCount);
    EXPECT_EQ(entries(room()).size(), 6); // two PDFs, one transcript copy, three folders
    EXPECT_EQ(entries(room() + QStringLiteral("/사진")), QStringList{QStringLiteral("a.jpg")});
    EXPECT_EQ(entries(room() + QStringLiteral("/파일")), QStringList{QStringLiteral("memo.txt")});
}

TEST_F(ChatExportTest, ADifferentFileOfTheSameNameGetsANumberedCopy) {
    putPhoto(QStringLiteral("a.jpg"));
    put(QStringLiteral("memo.txt"), "memo");
    QDir().mkpath(room() + QStringLiteral("/사진"));
    QDir().mkpath(room() + QStringLiteral("/파일"));
    // The name a.jpg is taken by other contents, while the memo.txt placed next is an exact copy.
    // One run thus shows both numbering and reuse.
    fixtures::save(room() + QStringLiteral("/사진/a.jpg"), "another photo");
    QFile::copy(attachments() + QStringLiteral("/memo.txt"), room() + QStringLiteral("/파일/memo.txt"));
    const ChatExport::Result result = save(transcript({message(QStringLiteral("사진: a.jpg"))}));
    EXPECT_EQ(entries(room() + QStringLiteral("/사진")),
              (QStringList{QStringLiteral("a 2.jpg"), QStringLiteral("a.jpg")}));
    EXPECT_EQ(entries(room() + QStringLiteral("/파일")), QStringList{QStringLiteral("memo.txt")}); // reused
    EXPECT_EQ(result.photoCount, 1);
    EXPECT_EQ(result.fileCount, 1);
    EXPECT_FALSE(result.hasAttachmentLinks); // no message names memo.txt
}

TEST_F(ChatExportTest, OptionsDecideWhatTakesPart) {
    putPhoto(QStringLiteral("a.jpg"));
    putPhoto(QStringLiteral("b.jpg"));
    put(QStringLiteral("clip.mp4"), "video");
    const ChatTranscript t =
        transcript({message(QStringLiteral("사진: a.jpg")), message(QStringLiteral("동영상"))});

    ChatExport::Options photosOnly;
    photosOnly.includeFiles = false;
    const ChatExport::Result photos = save(t, photosOnly);
    // Switching files off leaves photos alone: a.jpg goes with its message and b.jpg to the
    // closing section, which makes two.
    EXPECT_EQ(photos.photoCount, 2);
    EXPECT_EQ(photos.fileCount, 0);
    EXPECT_EQ(photos.unmatchedCount, 0); // the video message does not take part
    EXPECT_FALSE(QFileInfo::exists(room() + QStringLiteral("/파일")));

    ChatExport::Options filesOnly;
    filesOnly.includePhotos = false;
    const ChatExport::Result files = save(t, filesOnly);
    EXPECT_EQ(files.photoCount, 0);
    EXPECT_EQ(files.fileCount, 1);
    // The one is the video message, which names no file even though clip.mp4 is copied. With
    // photos switched off, the photo message is not counted.
    EXPECT_EQ(files.unmatchedCount, 1);

    // Both off: "첨부" is not even looked at (a link there does not matter), nothing is matched.
    QDir(attachments()).removeRecursively();
    // A link in this place is refused when attachments take part, so the export below can only
    // succeed if the folder is never opened.
    link(dir.path(), attachments());
    const ChatExport::Result none = save(t, {false, false, false});
    EXPECT_EQ(none.photoCount, 0);
    EXPECT_EQ(none.fileCount, 0);
    EXPECT_EQ(none.unmatchedCount, 0);
    EXPECT_TRUE(QFileInfo::exists(none.pdf));
}

TEST_F(ChatExportTest, TimeMatchingIsAskedFor) {
    // The file name says 15:04 on 5 January and the message says 오후 3:04 on the same day, so the
    // two meet once times are compared.
    putPhoto(QStringLiteral("KakaoTalk_Photo_2024-01-05-15-04-00.jpg"));
    ChatTranscript::Message photo = message(QStringLiteral("사진"));
    photo.attachmentTime = QStringLiteral("2024-1-5 오후 3:04");
    const ChatTranscript t = transcript({photo});

    const ChatExport::Result plain = save(t);
    EXPECT_EQ(plain.unmatchedCount, 1);
    EXPECT_EQ(plain.photoCount, 1); // still copied, for the closing section
    // The photo was not tied to its message, so the closing section adds a second page.
    EXPECT_EQ(pdf::Reader(plain.pdf).pageCount(), 2);

    ChatExport::Options byTime;
    byTime.matchPhotoTimes = true;
    const ChatExport::Result timed = save(t, byTime);
    EXPECT_EQ(timed.unmatchedCount, 0);
    EXPECT_EQ(timed.photoCount, 1);
    // With the photo drawn at its message there is nothing left for a closing section, and one
    // page is enough.
    EXPECT_EQ(pdf::Reader(timed.pdf).pageCount(), 1);
}

TEST_F(ChatExportTest, ALinkedSourceNamesThePdfAfterTheLink) {
    // The PDF takes the name the user picked, the transcript copy the name of the real file.
    const QString picked = dir.filePath(QStringLiteral("chat.txt"));
    // The link's name "chat.txt" differs from the real file's name, so the checks can tell which
    // of the two each output took.
    link(source, picked);
    const ChatExport::Result result = ChatExport::save(transcript({message(QStringLiteral("안녕"))}),
                                                       std::nullopt, picked, exportFolder, {});
    EXPECT_EQ(result.pdf, room() + QStringLiteral("/chat.pdf"));
    EXPECT_EQ(entries(room()),
              (QStringList{QStringLiteral("chat.pdf"), QStringLiteral("가족_2024-01-05_153000.txt")}));
}

TEST_F(ChatExportTest, WithoutAttachmentsEveryAttachmentMessageIsUnmatched) {
    const ChatTranscript t =
        transcript({message(QStringLiteral("사진")), message(QStringLiteral("파일: a.pdf")),
                    message(QStringLiteral("이모티콘")), message(QStringLiteral("안녕"))});
    const ChatExport::Result result = save(t);
    EXPECT_EQ(result.unmatchedCount, 2); // stickers never take part
    // With nothing to place, the "사진" and "파일" folders are not created, not even empty.
    EXPECT_EQ(entries(room()), (QStringList{QStringLiteral("가족_2024-01-05_153000.pdf"),
                                            QStringLiteral("가족_2024-01-05_153000.txt")}));
}

TEST_F(ChatExportTest, TheTranscriptInsideAttachmentsIsNoFile) {
    const QString inside = put(QStringLiteral("대화.txt"), "가족 님과 카카오톡 대화\n");
    put(QStringLiteral("memo.txt"), "memo");
    const ChatExport::Result result = ChatExport::save(transcript({message(QStringLiteral("안녕"))}),
                                                       std::nullopt, inside, exportFolder, {});
    // Both text files lie in "첨부", but the one being exported is the conversation itself. Only
    // memo.txt counts; the transcript goes beside the PDF instead.
    EXPECT_EQ(result.fileCount, 1);
    EXPECT_EQ(entries(room() + QStringLiteral("/파일")), QStringList{QStringLiteral("memo.txt")});
    EXPECT_TRUE(QFileInfo::exists(room() + QStringLiteral("/대화.txt")));
    EXPECT_EQ(result.pdf, room() + QStringLiteral("/대화.pdf"));
}

TEST_F(ChatExportTest, FoldersReachedThroughLinksAreRefused) {
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    struct Case {
        const char* linked; // below the export folder
        // True for links below the room, where room() is still a real folder whose contents can be
        // checked. In the first two cases the room is itself reached through the link.
        bool roomStays;
    };
    for (const Case& c :
         {Case{"Quillary", false}, Case{"Quillary/가족", false}, Case{"Quillary/가족/첨부", true},
          Case{"Quillary/가족/사진", true}, Case{"Quillary/가족/파일", true}}) {
        SCOPED_TRACE(c.linked);
        QDir(exportFolder + QStringLiteral("/Quillary")).removeRecursively();
        // If the previous round left a link at this path, clearing it as a folder does not take
        // the link away, because a link cannot be removed as a directory. This unlinks it.
        QFile::remove(exportFolder + QStringLiteral("/Quillary"));
        QDir(elsewhere).removeRecursively();
        QDir().mkpath(elsewhere);
        const QString linked = exportFolder + QLatin1Char('/') + QString::fromUtf8(c.linked);
        QDir().mkpath(QFileInfo(linked).path());
        // For the "첨부" case the folder must be the link itself, so no attachments are put there.
        // In the other cases they give the export something to place.
        if (!QString::fromUtf8(c.linked).endsWith(QStringLiteral("첨부"))) {
            putPhoto(QStringLiteral("a.jpg"));
            put(QStringLiteral("memo.txt"), "memo");
        }
        // putPhoto() may just have made a real folder where the link has to go, as with
        // "Quillary", so the place is cleared first.
        if (QFileInfo::exists(linked) || QFileInfo(linked).isSymLink())
            QDir(linked).removeRecursively();
        link(elsewhere, linked);
        try {
            save(transcript({message(QStringLiteral("사진: a.jpg"))}));
            ADD_FAILURE() << "no error";
        } catch (const TranscriptError& error) {
            EXPECT_EQ(error.kind(), TranscriptError::Kind::unsafeExportFolder);
        }
        // The refusal must come before anything is written through the link, so the folder it
        // points to is still empty.
        EXPECT_TRUE(entries(elsewhere).isEmpty());
        if (c.roomStays) {
            // Nothing of this export is left, not even the transcript copy that came before the refusal.
            QStringList left = entries(room());
            // The three folders, or the links standing in for them, may remain. Taking them out of
            // the list leaves exactly the files the export should have removed.
            left.removeAll(QStringLiteral("첨부"));
            left.removeAll(QStringLiteral("사진"));
            left.removeAll(QStringLiteral("파일"));
            EXPECT_TRUE(left.isEmpty()) << left.join(u',').toStdString();
        }
    }

    // A dangling link in the way is refused the same way.
    QDir(exportFolder + QStringLiteral("/Quillary")).removeRecursively();
    QFile::remove(exportFolder + QStringLiteral("/Quillary"));
    // QFileInfo::exists follows links and says no for this one, so a mere existence test would
    // take the name for free.
    link(dir.filePath(QStringLiteral("nowhere")), exportFolder + QStringLiteral("/Quillary"));
    try {
        save(transcript({message(QStringLiteral("안녕"))}));
        ADD_FAILURE() << "no error";
    } catch (const TranscriptError& error) {
        EXPECT_EQ(error.kind(), TranscriptError::Kind::unsafeExportFolder);
    }
    // The link's target must not have been created by making a folder through it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));

    // A link above the export folder itself is fine: the export folder is resolved first.
    QDir(exportFolder + QStringLiteral("/Quillary")).removeRecursively();
    QFile::remove(exportFolder + QStringLiteral("/Quillary"));
    link(exportFolder, dir.filePath(QStringLiteral("export-link")));
    const ChatExport::Result result =
        ChatExport::save(transcript({message(QStringLiteral("안녕"))}), std::nullopt, source,
                         dir.filePath(QStringLiteral("export-link")), {});
    // The result names the real folder, not the path through "export-link".
    EXPECT_EQ(result.folder, room());
}

TEST_F(ChatExportTest, AFailedRenderRemovesWhatTheExportAdded) {
    putPhoto(QStringLiteral("a.jpg"));
    putPhoto(QStringLiteral("b.jpg"));
    put(QStringLiteral("memo.txt"), "memo");
    QDir().mkpath(room() + QStringLiteral("/사진"));
    QFile::copy(attachments() + QStringLiteral("/b.jpg"),
                room() + QStringLiteral("/사진/b.jpg")); // identical

    {
        // Without fonts the renderer refuses to draw.
        const fixtures::WithoutFonts noFonts;
        // If fonts were still found, the render would succeed and the test would prove nothing.
        ASSERT_TRUE(noFonts.active());
        try {
            save(transcript(
                {message(QStringLiteral("사진: a.jpg")), message(QStringLiteral("파일: memo.txt"))}));
            ADD_FAILURE() << "no error";
        } catch (const TranscriptError& error) {
            EXPECT_EQ(error.kind(), TranscriptError::Kind::writeFailed);
        }
    }

    // The folders stay, and so does the identical photo that was reused; nothing else does.
    EXPECT_EQ(entries(room()),
              (QStringList{QStringLiteral("사진"), QStringLiteral("첨부"), QStringLiteral("파일")}));
    // b.jpg was there before and was only reused, so the rollback leaves it. a.jpg was copied by
    // this export and is gone.
    EXPECT_EQ(entries(room() + QStringLiteral("/사진")), QStringList{QStringLiteral("b.jpg")});
    EXPECT_TRUE(entries(room() + QStringLiteral("/파일")).isEmpty());
}

// The application quits while the PDF is made: wherever the cancellation lands, the export stops there and
// leaves the room as a failure does, with no PDF under its name and no temporary folder.
TEST_F(ChatExportTest, ACancelledExportUndoesWhatItAddedWhereverItStops) {
    putPhoto(QStringLiteral("a.jpg"));
    put(QStringLiteral("memo.txt"), "memo");
    std::vector<ChatTranscript::Entry> many{message(QStringLiteral("사진: a.jpg")),
                                            message(QStringLiteral("파일: memo.txt"))};
    for (int i = 0; i < 300; ++i)
        many.push_back(message(QStringLiteral("안녕 %1").arg(i)));
    const ChatTranscript t = transcript(many);
    using Step = ChatExport::Step;
    // Covers a cancel from just after the room is opened to just after the PDF is written, when
    // there is most to undo.
    for (Step at : {Step::roomOpened, Step::candidatesListed, Step::transcriptCopied, Step::photosCopied,
                    Step::filesCopied, Step::pdfWritten}) {
        SCOPED_TRACE(int(at));
        // A new source each round, so that a cancel from one step cannot reach the next.
        CancelSource cancel;
        // The callback only requests the cancel. The export has to notice the token itself and
        // throw Cancelled.
        const auto observe = [&](Step step) {
            if (step == at)
                cancel.cancel();
        };
        EXPECT_THROW(ChatExport::saveObserved(t, QStringLiteral("나"), source, exportFolder, {}, observe,
                                              cancel.token()),
                     Cancelled);
        for (const QString& entry : entries(room()))
            EXPECT_TRUE(entry == QStringLiteral("첨부") || entry == QStringLiteral("사진") ||
                        entry == QStringLiteral("파일"))
                << entry.toStdString();
        // A folder that was never made lists as empty too, so the check holds for the early steps
        // as well as the late ones.
        EXPECT_TRUE(entries(room() + QStringLiteral("/사진")).isEmpty());
        EXPECT_TRUE(entries(room() + QStringLiteral("/파일")).isEmpty());
    }
    // Nothing stands in the way of the next export.
    const ChatExport::Result result = save(t);
    // The name carries no number: a PDF left by one of the cancelled rounds would have pushed this
    // one to " 2".
    EXPECT_EQ(QFileInfo(result.pdf).fileName(), QStringLiteral("가족_2024-01-05_153000.pdf"));
}

// A quit while one long message with no break opportunity is drawn: the export stops inside the message and
// has taken back its copy and its temporary folder before the half second the application waits is over.
TEST_F(ChatExportTest, ACancelledExportStopsInsideALongMessage) {
    QString unbroken;
    // Each piece is 15 characters plus one digit, so 125,000 rounds give exactly 2,000,000
    // characters without a blank.
    for (int i = 0; unbroken.size() < 2'000'000; ++i)
        unbroken += QStringLiteral("Ab3xQ9kLm2Zp7Rt%1").arg(i % 10);
    const ChatTranscript t = transcript({message(QStringLiteral("시작")), message(unbroken)});
    CancelSource cancel;
    // The three flags pass between the exporting thread and the test thread, hence atomics.
    std::atomic<bool> rendering = false;
    std::atomic<bool> ended = false;
    std::atomic<bool> cancelled = false;
    std::thread exporting([&] {
        try {
            ChatExport::saveObserved(
                t, QStringLiteral("나"), source, exportFolder, {},
                [&](ChatExport::Step step) {
                    // Once set, the flag stays set when later steps are reported. filesCopied is
                    // the last step before the PDF is made.
                    rendering = rendering || step == ChatExport::Step::filesCopied;
                },
                cancel.token());
        } catch (const Cancelled&) {
            // Set before ended, so whoever sees ended as true also sees the final value of
            // cancelled.
            cancelled = true;
        }
        ended = true;
    });
    QDeadlineTimer copied(60'000);
    // Also gives up when the export ends early or after a minute, so a fault shows as a failure
    // instead of an endless wait.
    while (!rendering && !ended && !copied.hasExpired())
        QThread::msleep(1);
    // Well past the short first message: the long one is being laid out and drawn.
    QThread::msleep(1000);
    // EXPECT rather than ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the whole process.
    EXPECT_FALSE(ended) << "the export ended before it could be cancelled";
    cancel.cancel();
    QDeadlineTimer undone(500);
    while (!ended && !undone.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(cancelled);
    // The room is looked at before the join, because the point is its state within the half
    // second, not after the export has finally ended. There were no attachments, so nothing at all
    // may remain.
    EXPECT_TRUE(entries(room()).isEmpty())
        << "left behind half a second after the cancel: " << entries(room()).join(u", ").toStdString();
    // The thread works on local variables by reference and on files in dir, so it must be finished
    // before these are destroyed.
    exporting.join();
}

TEST_F(ChatExportTest, AFileInTheWayOfTheRoomFolderIsTheFileSystemsError) {
    QDir().mkpath(exportFolder + QStringLiteral("/Quillary"));
    fixtures::save(room(), "not a folder");
    // The obstacle is a plain file, not a link, so the error is a FileSystemError and not
    // unsafeExportFolder.
    EXPECT_THROW(save(transcript({message(QStringLiteral("안녕"))})), FileSystemError);
}

TEST(ChatExportArchive, FreeNamesAndReuse) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("f"));
    QDir().mkpath(folder);
    const QString source = fixtures::save(dir.filePath(QStringLiteral("a.jpg")), "photo");
    const auto at = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    // With the source, a name may be reused if its file has the same contents. Without it there is
    // nothing to compare, and only a free name will do.
    const auto destination = [&](const QString& name, bool withSource) {
        return ChatExport::archiveDestination(folder, name,
                                              withSource ? std::optional<QString>(source) : std::nullopt);
    };

    EXPECT_EQ(destination(QStringLiteral("a.jpg"), true).path, at(QStringLiteral("a.jpg")));
    // Asking twice gives the same answer, because the function chooses a name without creating the
    // file.
    EXPECT_FALSE(destination(QStringLiteral("a.jpg"), true).reused);

    fixtures::save(at(QStringLiteral("a.jpg")), "other");
    EXPECT_EQ(destination(QStringLiteral("a.jpg"), true).path, at(QStringLiteral("a 2.jpg")));
    fixtures::save(at(QStringLiteral("a 3.jpg")), "photo"); // identical, but a free name comes first
    EXPECT_EQ(destination(QStringLiteral("a.jpg"), true).path, at(QStringLiteral("a 2.jpg")));
    EXPECT_FALSE(destination(QStringLiteral("a.jpg"), true).reused);
    fixtures::save(at(QStringLiteral("a 2.jpg")), "other too");
    // The names are tried in order: a.jpg and "a 2.jpg" hold other contents, and "a 3.jpg" is
    // identical and therefore taken.
    EXPECT_EQ(destination(QStringLiteral("a.jpg"), true).path, at(QStringLiteral("a 3.jpg")));
    EXPECT_TRUE(destination(QStringLiteral("a.jpg"), true).reused);
    // The same folder without a source: three names are occupied, so the fourth is the first free
    // one.
    EXPECT_EQ(destination(QStringLiteral("a.jpg"), false).path, at(QStringLiteral("a 4.jpg")));
    EXPECT_FALSE(destination(QStringLiteral("a.jpg"), false).reused);

    // A dangling link and a folder occupy their names and are never reused.
    link(dir.filePath(QStringLiteral("nowhere")), at(QStringLiteral("b.jpg")));
    EXPECT_EQ(destination(QStringLiteral("b.jpg"), true).path, at(QStringLiteral("b 2.jpg")));
    QDir().mkpath(at(QStringLiteral("c.jpg")));
    EXPECT_EQ(destination(QStringLiteral("c.jpg"), true).path, at(QStringLiteral("c 2.jpg")));
    link(source, at(QStringLiteral("d.jpg"))); // a link to the very same contents
    // Following the link would find identical contents, but a copy has to be a regular file of its
    // own, so the next number is used.
    EXPECT_EQ(destination(QStringLiteral("d.jpg"), true).path, at(QStringLiteral("d 2.jpg")));
    EXPECT_EQ(destination(QStringLiteral("archive.tar.gz"), false).path,
              at(QStringLiteral("archive.tar.gz")));
    fixtures::save(at(QStringLiteral("archive.tar.gz")), "x");
    fixtures::save(at(QStringLiteral("README")), "x");
    // The number goes before the last ending only, "tar" counting as part of the stem. A name
    // without an ending, like README, gets it at the end.
    EXPECT_EQ(destination(QStringLiteral("archive.tar.gz"), false).path,
              at(QStringLiteral("archive.tar 2.gz")));
    EXPECT_EQ(destination(QStringLiteral("README"), false).path, at(QStringLiteral("README 2")));

    // archive: nothing to place creates nothing; copies go in code-point order and are recorded at once.
    QStringList added;
    EXPECT_TRUE(ChatExport::archive({}, dir.filePath(QStringLiteral("none")), added).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none"))));
    const QString b = fixtures::save(dir.filePath(QStringLiteral("B.txt")), "b");
    const QString a = fixtures::save(dir.filePath(QStringLiteral("a.txt")), "a");
    // The repeated path leads to one copy, not two. "B" comes before "a" because capital letters
    // have the lower codes, whatever the order of the request.
    const auto placed = ChatExport::archive({a, b, a}, dir.filePath(QStringLiteral("out")), added);
    EXPECT_EQ(added, (QStringList{dir.filePath(QStringLiteral("out/B.txt")),
                                  dir.filePath(QStringLiteral("out/a.txt"))}));
    EXPECT_EQ(placed.value(a), dir.filePath(QStringLiteral("out/a.txt")));
    EXPECT_EQ(ChatExport::archive({a}, dir.filePath(QStringLiteral("out")), added).value(a),
              dir.filePath(QStringLiteral("out/a.txt")));
    // added lists what a rollback would delete. A reused file in it would mean deleting something
    // this export did not make.
    EXPECT_EQ(added.size(), 2); // reused, not added
}

TEST(ChatExportLinks, ResolveOnlyRegularFilesInTheFileFolder) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("room/chat.pdf"));
    const QString files = dir.filePath(QStringLiteral("room/파일"));
    QDir().mkpath(files);
    fixtures::save(pdf, "%PDF");
    fixtures::save(files + QStringLiteral("/a.pdf"), "a");
    fixtures::save(files + QStringLiteral("/a b.pdf"), "ab");
    fixtures::save(files + QStringLiteral("/it's #1?.pdf"), "odd");
    // A file one level above the file folder. The ".." links below would reach it if climbing were
    // allowed, so their refusal is not just a missing file.
    fixtures::save(dir.filePath(QStringLiteral("room/a.pdf")), "outside");
    QDir().mkpath(files + QStringLiteral("/folder"));
    link(files + QStringLiteral("/a.pdf"), files + QStringLiteral("/link.pdf"));

    // Each link with the file name it must resolve to, or nullptr for refusal. Accepted is exactly
    // "파일/" and one name, encoded or not. Refused are absolute paths, schemes, hosts, queries,
    // fragments, further levels, and names that hold a slash or a zero character once decoded. The
    // last three rows are well-formed but name a missing file, a folder and a link.
    const std::pair<const char*, const char*> cases[] = {
        {"파일/a.pdf", "a.pdf"},
        {"%ED%8C%8C%EC%9D%BC/a.pdf", "a.pdf"}, // as poppler hands it back
        {"파일/a%20b.pdf", "a b.pdf"},
        {"%ED%8C%8C%EC%9D%BC/it's%20%231%3F.pdf", "it's #1?.pdf"},
        {"파일/../a.pdf", nullptr},
        {"파일/a%2F..%2F..%2Fa.pdf", nullptr},
        {"/파일/a.pdf", nullptr},
        {"파일/", nullptr},
        {"파일/.", nullptr},
        {"파일/..", nullptr},
        {"파일", nullptr},
        {"파일/folder/a.pdf", nullptr},
        {"사진/a.jpg", nullptr},
        {"file:///파일/a.pdf", nullptr},
        {"https://example.com/파일/a.pdf", nullptr},
        {"//host/파일/a.pdf", nullptr},
        {"파일/a.pdf#page", nullptr},
        {"파일/a.pdf?x=1", nullptr},
        {"파일/a%00.pdf", nullptr},
        {"파일/missing.pdf", nullptr},
        {"파일/folder", nullptr},
        {"파일/link.pdf", nullptr},
    };
    for (const auto& [link, expected] : cases) {
        const auto resolved = ChatExport::resolveAttachmentLink(QUrl(QString::fromUtf8(link)), pdf);
        if (expected)
            EXPECT_EQ(resolved, files + QLatin1Char('/') + QString::fromUtf8(expected)) << link;
        else
            EXPECT_FALSE(resolved.has_value()) << link << " gave " << resolved->toStdString();
    }

    // The file folder itself reached through a link.
    const QString other = dir.filePath(QStringLiteral("other"));
    // Here the link would lead to an existing regular file. It is refused only because the folder
    // on the way is a link.
    QDir().mkpath(other + QStringLiteral("/파일"));
    fixtures::save(other + QStringLiteral("/파일/a.pdf"), "a");
    QDir().mkpath(dir.filePath(QStringLiteral("linked")));
    link(other + QStringLiteral("/파일"), dir.filePath(QStringLiteral("linked/파일")));
    EXPECT_FALSE(ChatExport::resolveAttachmentLink(QUrl(QStringLiteral("파일/a.pdf")),
                                                   dir.filePath(QStringLiteral("linked/chat.pdf"))));
}

} // namespace

namespace {

// Every file below `folder` with its contents, for before-and-after comparisons.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Subdirectories alone does not follow links to folders, so the walk stays inside the given
    // folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Keys are relative to the folder. A directory cannot be opened for reading and gets a
        // marker, so an added or removed folder shows up as a difference too.
        files.insert(path.mid(folder.size()),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>"));
    }
    return files;
}

} // namespace

// Another program swaps a folder of the room for a link to a folder elsewhere while the export runs, between
// its check and its work: nothing outside the room may change, a rollback included.
TEST_F(ChatExportTest, AFolderSwappedForALinkSendsNothingOutsideTheRoom) {
    struct Case {
        ChatExport::Step step;
        const char* swapped; // below the room folder; "" is the room folder itself
        bool failAfter;      // the export then fails, so its rollback runs through the swapped folder
    };
    using S = ChatExport::Step;
    // Each row swaps a folder at one step, before or after the work done in it. "사진" is swapped
    // once before photos are copied and once after, the second time with a failure so that the
    // rollback has to delete there.
    const Case cases[] = {
        {S::roomOpened, "", false},       {S::roomOpened, "첨부", false},
        {S::candidatesListed, "", false}, {S::candidatesListed, "사진", false},
        {S::transcriptCopied, "", true},  {S::transcriptCopied, "파일", false},
        {S::photosCopied, "사진", true},  {S::photosCopied, "", true},
        {S::filesCopied, "파일", true},   {S::filesCopied, "", false},
        {S::pdfWritten, "", false},       {S::pdfWritten, "", true},
    };
    const QString outside = dir.filePath(QStringLiteral("outside"));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << int(c.step) << " swapped '" << c.swapped << "'");
        QDir(exportFolder + QStringLiteral("/Quillary")).removeRecursively();
        QDir(outside).removeRecursively();
        putPhoto(QStringLiteral("a.jpg"));
        // Another size than a.jpg, so the two photos differ in contents.
        putPhoto(QStringLiteral("b.jpg"), 90, 60);
        put(QStringLiteral("memo.txt"), "memo");
        // Outside: files under every name the export writes or removes, all of which must stay as they are.
        for (const QString& folder :
             {QString(), QStringLiteral("/사진"), QStringLiteral("/파일"), QStringLiteral("/첨부")}) {
            // The same layout as the room, so that each path the export might use through the link
            // meets a file. An overwrite or a deletion there then changes the snapshot.
            QDir().mkpath(outside + folder);
            for (const QString& name :
                 {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("memo.txt"),
                  QStringLiteral("가족_2024-01-05_153000.txt"), QStringLiteral("가족_2024-01-05_153000.pdf")})
                fixtures::save(outside + folder + QLatin1Char('/') + name, "unrelated " + name.toUtf8());
        }
        const QMap<QString, QByteArray> before = snapshot(outside);

        // An empty name stands for the room folder itself; otherwise it is the folder of that name
        // inside the room.
        const QString swapped =
            room() + (*c.swapped ? QLatin1Char('/') + QString::fromUtf8(c.swapped) : QString());
        const QString target =
            *c.swapped ? outside + QLatin1Char('/') + QString::fromUtf8(c.swapped) : outside;
        // The moved folder ends up beside the room, not in it, with a new number each round.
        const QString movedAway = room() + QStringLiteral("-moved-%1").arg(index++);
        const auto observe = [&](ChatExport::Step step) {
            if (step != c.step)
                return;
            // At an early step the export may not have made the folder yet, and the rename needs
            // one to move.
            QDir().mkpath(swapped);
            if (*c.swapped)
                ASSERT_TRUE(QDir().rename(swapped, movedAway));
            else
                ASSERT_TRUE(QDir().rename(room(), movedAway));
            link(target, swapped);
            // Thrown from the callback, the error passes through the export like one of its own
            // and starts the rollback with the link already in place.
            if (c.failAfter)
                throw TranscriptError(TranscriptError::Kind::writeFailed);
        };
        const ChatTranscript t =
            transcript({message(QStringLiteral("사진: a.jpg")), message(QStringLiteral("파일: memo.txt"))});
        try {
            ChatExport::saveObserved(t, QStringLiteral("나"), source, exportFolder, {}, observe);
            // Coming back without an error is right only when the callback did not throw.
            EXPECT_FALSE(c.failAfter);
        } catch (const QuillaryError& error) {
            // Failing is fine (a link met later is refused); changing anything outside is not.
            EXPECT_TRUE(c.failAfter || dynamic_cast<const TranscriptError*>(&error)) << error.what();
        }
        // Compares names and contents alike, so a file created, changed or deleted outside is
        // caught.
        EXPECT_EQ(snapshot(outside), before);
        // Removes the link alone; what it points to stays for the next round to clear.
        QFile::remove(swapped);
        QDir(movedAway).removeRecursively();
    }
}

TEST_F(ChatExportTest, TemporaryFoldersOfKilledExportsAreRemovedByTheNext) {
    QDir().mkpath(room());
    const QString abandoned = room() + QStringLiteral("/.quillary-0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    const QString running = room() + QStringLiteral("/.quillary-11111111-2222-3333-4444-555555555555");
    // A nested folder and half a PDF: the removal has to go all the way down, as a folder that is
    // not empty cannot be removed.
    QDir().mkpath(abandoned + QStringLiteral("/deeper"));
    fixtures::save(abandoned + QStringLiteral("/가족_2024-01-05_153000.pdf.a1b2c3"), "half a pdf");
    fixtures::save(abandoned + QStringLiteral("/deeper/x"), "x");
    QDir().mkpath(running);
    // Names that only look alike are not ours to remove.
    const QStringList others{QStringLiteral(".quillary-photo-order.json"),
                             QStringLiteral(".quillary-0a1b2c3d-4e5f-6789-abcd-ef0123456789"),
                             QStringLiteral(".quillary-0A1B2C3D-4E5F-6789-ABCD-EF012345678")};
    // They are made as folders, so it is the name that spares them: one is no identifier, one is
    // in lower case, and one is a character short.
    for (const QString& name : others)
        QDir().mkpath(room() + QLatin1Char('/') + name);
    // Outside the room, behind a link inside the abandoned folder: never followed.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    fixtures::save(elsewhere + QStringLiteral("/keep"), "keep");
    // Removing the abandoned folder must delete this link and not what lies behind it.
    link(elsewhere, abandoned + QStringLiteral("/link"));

    // A running export holds its folder's lock.
    const fsx::DirHandle held = fsx::DirHandle::open(running);
    // The handle lives to the end of the test, so the lock is still held while the export below
    // looks for abandoned folders.
    ASSERT_TRUE(held.tryLock());

    const ChatExport::Result result = save(transcript({message(QStringLiteral("안녕"))}));
    EXPECT_TRUE(QFileInfo::exists(result.pdf));
    QStringList expected = others;
    expected << QFileInfo(running).fileName() << QStringLiteral("가족_2024-01-05_153000.pdf")
             << QStringLiteral("가족_2024-01-05_153000.txt");
    expected.sort();
    // Only the abandoned folder is gone. The locked one stays although its name has the same form.
    EXPECT_EQ(entries(room()), expected);
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/keep")));
}

// The process ends in the middle of an export (a quit that could not wait for it, a crash): the next start
// takes back the copies it had made, but only those still exactly as it made them, never what an earlier
// export placed or what the user has changed since.
TEST_F(ChatExportTest, CopiesOfAKilledExportGoWithItsTemporaryFolder) {
    putPhoto(QStringLiteral("a.jpg"));
    put(QStringLiteral("memo.txt"), "memo");
    const ChatTranscript t =
        transcript({message(QStringLiteral("사진: a.jpg")), message(QStringLiteral("파일: memo.txt")),
                    message(QStringLiteral("사진: b.jpg")), message(QStringLiteral("파일: notes.txt")),
                    message(QStringLiteral("사진: c.jpg"))});
    const ChatExport::Result earlier = save(t);
    // Taken after a complete export: this is the state the clean-up has to bring back.
    const QStringList before = entries(room());

    // New downloads and a new transcript of the same name: the next export copies them and reuses the rest.
    putPhoto(QStringLiteral("b.jpg"), 90, 60);
    // Sizes differ from photo to photo, so none of them can be taken for an existing copy.
    putPhoto(QStringLiteral("c.jpg"), 60, 90);
    put(QStringLiteral("notes.txt"), "notes");
    fixtures::save(source, "가족 님과 카카오톡 대화\n새 내용\n");
    // The export runs in a child process, because it has to die without cleaning up while the test
    // lives on to inspect the room.
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            ChatExport::saveObserved(t, QStringLiteral("나"), source, exportFolder, {},
                                     [](ChatExport::Step step) {
                                         // _exit runs no destructors, so neither the export's
                                         // rollback nor the child's copy of dir deletes anything.
                                         // The test process would otherwise lose its temporary
                                         // folder.
                                         if (step == ChatExport::Step::filesCopied)
                                             ::_exit(0); // killed with its copies made
                                     });
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Zero means the child died at filesCopied. If it never got there, or an exception came first,
    // it ends with 1.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The changed transcript could not reuse the earlier copy and got a number. These two checks
    // make sure there are copies to take back.
    ASSERT_TRUE(QFile::exists(room() + QStringLiteral("/가족_2024-01-05_153000 2.txt")));
    ASSERT_TRUE(QFile::exists(room() + QStringLiteral("/파일/notes.txt")));
    // The user has since drawn on one of the new photos: it is theirs now.
    fixtures::saveJpeg(room() + QStringLiteral("/사진/c.jpg"), 61, 90);

    // One temporary folder was left by the child. The finished export before it left none to
    // count.
    EXPECT_EQ(ChatExport::removeAbandonedTemporaries(exportFolder), 1);
    EXPECT_EQ(entries(room()), before);
    // b.jpg was exactly as the killed export made it and is gone. c.jpg was changed afterwards and
    // stays, and a.jpg belongs to the earlier export.
    EXPECT_EQ(entries(room() + QStringLiteral("/사진")),
              (QStringList{QStringLiteral("a.jpg"), QStringLiteral("c.jpg")}));
    EXPECT_EQ(entries(room() + QStringLiteral("/파일")), QStringList{QStringLiteral("memo.txt")});
    EXPECT_TRUE(pdf::Reader(earlier.pdf).loaded());
}

// A transcript name of 255 bytes: the second PDF's numbered name must be shortened, or the search for a
// free name never ends.
TEST_F(ChatExportTest, TheLongestNamesStillGetNumberedCopies) {
    // 83 syllables of three bytes and one letter make 250. With a four-byte ending that is 254,
    // still within the usual limit of 255 bytes for a file name.
    const QString stem = QString(83, QChar(u'가')) + QLatin1Char('a'); // 250 bytes
    const QString longSource = exportFolder + QLatin1Char('/') + stem + QStringLiteral(".txt");
    fixtures::save(longSource, "가족 님과 카카오톡 대화\n");
    const ChatTranscript t = transcript({message(QStringLiteral("안녕"))});
    const ChatExport::Result first = ChatExport::save(t, std::nullopt, longSource, exportFolder, {});
    // The numbered ending " 2.pdf" takes six bytes. Dropping the "a" leaves 249 for the stem and
    // 255 in all, which just fits.
    const ChatExport::Result second = ChatExport::save(t, std::nullopt, longSource, exportFolder, {});
    EXPECT_EQ(QFileInfo(first.pdf).fileName(), stem + QStringLiteral(".pdf"));
    // "<stem> 2.pdf" would take 256 bytes: the stem loses its last character.
    EXPECT_EQ(QFileInfo(second.pdf).fileName(), QString(83, QChar(u'가')) + QStringLiteral(" 2.pdf"));
    EXPECT_TRUE(QFileInfo::exists(second.pdf));
}

namespace {

TEST_F(ChatExportTest, AMissingExportFolderIsCreated) {
    // Neither "new" nor "export" exists, so both levels have to be made.
    const QString fresh = dir.filePath(QStringLiteral("new/export"));
    const ChatExport::Result result =
        ChatExport::save(transcript({message(QStringLiteral("안녕"))}), std::nullopt, source, fresh, {});
    EXPECT_TRUE(QFileInfo::exists(result.pdf));
}

// A "사진" folder that can be listed but not searched: every probe fails with EACCES, which once counted as
// "taken" for ever. Root ignores permissions, so the case runs as an ordinary user.
TEST_F(ChatExportTest, AFolderThatCannotBeSearchedIsAnErrorNotAHang) {
    RUN_AS_ORDINARY_USER();
    putPhoto(QStringLiteral("a.jpg"));
    const QString photos = room() + QStringLiteral("/사진");
    QDir().mkpath(photos);
    // Without the execute bit the names in a folder can be read, but looking up one of them fails.
    ASSERT_TRUE(QFile::setPermissions(photos, QFile::ReadOwner | QFile::WriteOwner));
    try {
        save(transcript({message(QStringLiteral("사진: a.jpg"))}));
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError& error) {
        // The error has to reach the caller with its code, so that it is not mistaken for an
        // occupied name.
        EXPECT_EQ(error.errorCode(), EACCES);
    }
    // Makes the folder usable again, so that it can be cleaned up with the rest of the temporary
    // folder.
    QFile::setPermissions(photos, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The transcript copy made before the failure has been taken back, and no temporary folder is
    // left.
    EXPECT_EQ(entries(room()), (QStringList{QStringLiteral("사진"), QStringLiteral("첨부")}));
}

} // namespace
