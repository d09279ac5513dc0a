/*
 * Drives the attachment intake with real files in a temporary home and checks what it reports: a
 * recorder hands out an add and a toast callback, and its lines list both kinds of event in the
 * order they came, so one comparison covers outcome and order. Other tests call the steps beneath
 * directly: reading with a size limit, telling a file's type, building the file dialog's filters.
 * The last ones cover where the pickers open and which window carries the dialog. Remembered
 * folders and environment variables are state that carries over from one check to the next, so the
 * statements inside those tests depend on their order.
 */
#include "app/composer/pending_attachment_builder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QImageReader>
#include <QMimeDatabase>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app/composer/picker_folders.hpp"
#include "app/composer/tests/composer_fixtures.hpp"
#include "shared/desktop/document_text_extractor.hpp"

namespace vorla::app::pending_attachment_builder_ui_test {
namespace {

using namespace vorla::app::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Builder = PendingAttachmentBuilder;
using Result = Builder::AttachmentReadResult;

// 20 × 1,024 × 1,024 bytes, so the "20 MB" of the toast is counted in units of 1,024. A file of
// exactly this size is still taken; one byte more is refused.
constexpr std::int64_t kMax = 20'971'520;

// The limit is 4 files to a message. With 3 already there, one of the three picked files fits: the
// toast comes first, then a.txt alone is added. With 4 there is no room, and with 5 the room must
// not turn negative or wrap into a large count. An empty pick reports nothing at all.
TEST(PendingAttachmentBuilder, RoomIsCountedOnceWithOneLimitToastPerCall) {
  TemporaryHome home;
  const std::vector<fs::path> files{home.write("a.txt", "a"), home.write("b.txt", "b"), home.write("c.txt", "c")};
  {
    Events events;
    Builder::readAttachments(files, 3, events.add(), events.toast());
    EXPECT_THAT(events.lines(), ElementsAre("toast:You can attach up to 4 files to one message.", "add:a.txt"));
  }
  for (const std::int64_t existing : {4, 5}) {
    Events events;
    Builder::readAttachments(files, existing, events.add(), events.toast());
    EXPECT_THAT(events.lines(), ElementsAre("toast:You can attach up to 4 files to one message.")) << existing;
  }
  {
    Events events;
    Builder::readAttachments({}, 0, events.add(), events.toast());
    EXPECT_THAT(events.lines(), IsEmpty());
  }
}

TEST(PendingAttachmentBuilder, PicturesAndADocumentAreAddedInTheOrderGiven) {
  TemporaryHome home;
  const std::vector<fs::path> files{home.write("first.png", encoded(gradient(200, 100), "png")),
                                    home.write("second.jpg", encoded(gradient(300, 150), "jpeg")),
                                    home.write("report.pdf", "%PDF-1.4 not really")};
  Events events;
  Builder::readAttachments(files, 0, events.add(), events.toast());
  EXPECT_THAT(events.lines(), ElementsAre("add:200x100", "add:300x150", "add:report.pdf"));
  const auto attachments = events.attachments();
  const auto& document = std::get<model::pending_attachment::Document>(attachments[2]);
  EXPECT_EQ(std::string(document.bytes.begin(), document.bytes.end()), "%PDF-1.4 not really");
  // The shape of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
  // 9, a or b. The class has no capitals, so an id written in upper case fails.
  const std::regex lowerUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(document.id, lowerUuid)) << document.id;
  // Ids must differ between attachments of one call.
  EXPECT_NE(std::get<model::pending_attachment::Image>(attachments[0]).id, std::get<model::pending_attachment::Image>(attachments[1]).id);
}

TEST(PendingAttachmentBuilder, ReadFileTakesExactlyTheLimitAndNeverHangsOnWhatIsNoRegularFile) {
  TemporaryHome home;
  // Sets the size with truncate instead of writing the bytes, so a file just over the limit costs
  // no 20 MB write. The added range reads back as zeros, which still count as content: only size 0
  // is Empty.
  const auto sized = [&](const char* name, std::int64_t size) {
    const auto file = home.write(name, "");
    EXPECT_EQ(::truncate(file.c_str(), size), 0);
    return file;
  };
  const auto atLimit = Builder::readFile(sized("limit.bin", kMax), kMax);
  ASSERT_TRUE(std::holds_alternative<Result::Success>(atLimit.value)) << atLimit.toText();
  EXPECT_EQ(std::get<Result::Success>(atLimit.value).bytes.size(), static_cast<std::size_t>(kMax));
  EXPECT_EQ(Builder::readFile(sized("over.bin", kMax + 1), kMax), Result{Result::TooLarge{}});
  EXPECT_EQ(Builder::readFile(sized("empty.bin", 0), kMax), Result{Result::Empty{}});
  // A missing path, a folder and a device all give the same Unreadable. /dev/zero can be opened
  // and read without end, so a reader that only looked for the end of the file would stop at the
  // limit at best; it has to be turned away by its kind.
  EXPECT_EQ(Builder::readFile(home.path() / "missing.bin", kMax), Result{Result::Unreadable{}});
  EXPECT_EQ(Builder::readFile(home.path(), kMax), Result{Result::Unreadable{}});
  EXPECT_EQ(Builder::readFile("/dev/zero", kMax), Result{Result::Unreadable{}});
  const auto fifo = home.path() / "pipe.txt";
  // A pipe with no writer blocks a plain open for reading, so a reader that opens before checking
  // what the path is would hang the test here instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Builder::readFile(fifo, kMax), Result{Result::Unreadable{}});
}

TEST(PendingAttachmentBuilder, EveryRefusalIsItsToastAndTheNextFileIsStillRead) {
  TemporaryHome home;
  const auto over = home.write("huge.pdf", "");
  ASSERT_EQ(::truncate(over.c_str(), kMax + 1), 0);
  const auto fifo = home.path() / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A PNG whose header declares 20,000 × 20,000 pixels: past Qt's allocation limit, refused
  // before the pixels are allocated.
  auto png = encoded(gradient(1, 1), "png");
  // PNG stores its numbers with the highest byte first: 20,000 is 0x4E20 and is written as 00 00
  // 4E 20.
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  };
  // The signature takes bytes 0 to 7 and the first chunk's length 8 to 11, its type 12 to 15; the
  // width therefore starts at 16 and the height at 20.
  put32(16, 20'000);
  put32(20, 20'000);
  // The chunk's checksum has to be made again after the size is changed, or the file could be
  // refused as damaged and the size would go untested. It is the CRC-32 over type and data, bytes
  // 12 to 28, kept inverted while it runs and inverted back when stored at 29.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put32(29, ~crc);
  const std::vector<fs::path> files{
      over, home.write("empty.txt", ""), home.write("empty.png", ""), fifo, home.path() / "gone.png",
      home.write("x.png", "just some text"), home.write("giant.png", png), home.write("README", "no extension"),
  };
  Events events;
  // One call per file, so a refusal cannot hold back the files after it. The expected lines follow
  // the list one to one: gone.png is worded as an image by its name although nothing can be read,
  // while empty.png gets the general wording for empty files. README shows that a missing
  // extension is no reason to refuse.
  for (const auto& file : files) Builder::readAttachment(file, events.add(), events.toast());
  EXPECT_THAT(events.lines(), ElementsAre("toast:That file is too large (max 20 MB).", "toast:That file is empty.",
                                          "toast:That file is empty.", "toast:Couldn’t read that file.",
                                          "toast:Couldn’t read that image.", "toast:Couldn’t prepare that image.",
                                          "toast:Couldn’t prepare that image.", "add:README"));
}

// A file whose name says nothing is told by its contents, as the send will read it: a picture
// without an extension is a picture, text without one a document; what the send cannot read
// is refused when it is picked, in the send's words, and never reaches the draft.
TEST(PendingAttachmentBuilder, TheContentsTellWhatTheNameDoesNotAndWhatCannotBeSentIsRefusedAtThePick) {
  TemporaryHome home;
  // The length is passed because the bytes contain zeros: built from the pointer alone, the string
  // would end at the first one, after five bytes.
  const std::string zip("PK\x03\x04\x14\0\x08\0", 8);
  // The literal is split after \x7F because E is a hexadecimal digit and would otherwise be read
  // as part of the escape.
  const std::string elf("\x7F" "ELF\x02\x01\x01\0", 8);
  const auto photo = home.write("photo", encoded(gradient(40, 20), "png"));
  const auto hostname = home.write("hostname", "workstation\n");
  // These paths exist and have no extension, so the type can only come from the contents.
  EXPECT_EQ(Builder::contentType(photo), "image/png");
  EXPECT_EQ(Builder::contentType(hostname), "text/plain");
  const std::vector<fs::path> files{photo, hostname, home.write("program", elf), home.write("report.docx", zip),
                                    home.write("notes.org", "* heading"), home.write("table.csv", "a,b")};
  Events events;
  for (const auto& file : files) Builder::readAttachment(file, events.add(), events.toast());
  // Both the program, which has no extension, and the .docx, which has one, end in this same
  // toast.
  const std::string refused = "toast:Vorla can’t read this kind of file yet. Try a PDF or a text file.";
  EXPECT_THAT(events.lines(), ElementsAre("add:40x20", "add:hostname", refused, refused, "add:notes.org", "add:table.csv"));
}

// The contents decide over the name where they are a kind the send reads: a PDF or rich text is
// a document, a picture is a picture, whatever the file is called; an empty file says so.
TEST(PendingAttachmentBuilder, ContentsOfAKindTheSendReadsAreTakenAsThatKindWhateverTheName) {
  TemporaryHome home;
  const std::string pdf("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");
  const auto png = encoded(gradient(40, 20), "png");
  const std::vector<fs::path> files{home.write("scan", pdf), home.write("scan.png", pdf),
                                    home.write("photo.txt", png), home.write("letter", "{\\rtf1\\ansi Hello}"),
                                    home.write("notes", "")};
  Events events;
  for (const auto& file : files) Builder::readAttachment(file, events.add(), events.toast());
  // scan.png holds a PDF and is added under its file name, as documents are; photo.txt holds a
  // picture and is added by its size in pixels, as pictures are. The form of the line tells which
  // kind was chosen.
  EXPECT_THAT(events.lines(), ElementsAre("add:scan", "add:scan.png", "add:40x20", "add:letter", "toast:That file is empty."));
}

// Contents count as a picture only when the picture reader decodes them: a text whose first
// bytes match a picture format's weak signature (a to-do list starting "P1 " as a bitmap's
// header, a C file starting "/* XPM */") is read as the text it is, named or not; data that
// begins as a PNG and does not decode is a picture that could not be prepared.
TEST(PendingAttachmentBuilder, TextThatBeginsAsAPictureDoesIsReadAsText) {
  TemporaryHome home;
  const std::string todo = "P1 call the bank about the mortgage\nP2 water the plants\n";
  const std::string xpm = "/* XPM */\nstatic const char* icon[] = {\"nothing here\"};\n";
  auto png = encoded(gradient(40, 20), "png");
  // Forty bytes keep the signature (8) and the whole header chunk (25) and break off 7 bytes into
  // the next chunk. The size can still be read but no pixels can, so recognising the header is not
  // enough to take the file as a picture.
  png.resize(40);
  const std::vector<fs::path> files{home.write("todo.txt", todo), home.write("icon.c", xpm), home.write("todo", todo),
                                    home.write("cut", png)};
  Events events;
  for (const auto& file : files) Builder::readAttachment(file, events.add(), events.toast());
  EXPECT_THAT(events.lines(),
              ElementsAre("add:todo.txt", "add:icon.c", "add:todo", "toast:Couldn\u2019t prepare that image."));
  const auto attachments = events.attachments();
  ASSERT_FALSE(attachments.empty());
  const auto& document = std::get<model::pending_attachment::Document>(attachments[0]);
  // The text must arrive byte for byte, with nothing left over from the attempt to read it as a
  // picture.
  EXPECT_EQ(std::string(document.bytes.begin(), document.bytes.end()), todo);
}

TEST(PendingAttachmentBuilder, TypesComeFromTheNameAndImagesFromTheirAncestry) {
  struct Case {
    const char* name;
    std::optional<std::string> type;
    bool image;
  };
  for (const auto& [name, type, image] : {
           Case{"photo.JPG", "image/jpeg", true}, Case{"scan.tiff", "image/tiff", true},
           Case{"drawing.svg", "image/svg+xml", true}, Case{"notes.md", "text/markdown", false},
           Case{"report.pdf", "application/pdf", false}, Case{"plan", std::nullopt, false},
           Case{"data.unknownextension", std::nullopt, false},
       }) {
    // These are bare names that the test writes no files for, so the extension has to answer;
    // without a known one there is no type, rather than a general fallback type.
    EXPECT_EQ(Builder::contentType(name), type) << name;
    // The type is tested before it is dereferenced, so a name without a type counts as no image.
    EXPECT_EQ(type && Builder::isImageType(*type), image) << name;
  }
}

TEST(PendingAttachmentBuilder, TheOpenPanelOffersWhatTheIntakeReadsInTheAppsWords) {
  EXPECT_THAT(Builder::attachmentDocumentTypes(),
              ElementsAre("application/pdf", "text/plain", "text/csv", "application/json", "application/xml", "text/html",
                          "application/rtf", "text/markdown", "text/tab-separated-values", "application/octet-stream"));
  std::vector<std::string> types{kImageContentType};
  for (auto& type : Builder::attachmentDocumentTypes()) types.push_back(type);
  const auto filters = Builder::openPanelFilters(types);
  // Eleven types shrink to six entries: the combined one, images, PDF, text, rich text and all
  // files. This stops the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(filters.size(), 6u) << ::testing::PrintToString(filters);
  EXPECT_THAT(filters[0], ::testing::StartsWith("All supported files (*."));
  EXPECT_THAT(filters[1], ::testing::StartsWith("Images (*."));
  EXPECT_THAT(filters[1], ::testing::HasSubstr("*.png"));
  EXPECT_THAT(filters[1], ::testing::HasSubstr("*.webp"));
  EXPECT_EQ(filters[2], "PDF documents (*.pdf)");
  EXPECT_THAT(filters[3], ::testing::StartsWith("Text files (*.txt *.text *.md "));
  EXPECT_EQ(filters[4], "Rich text documents (*.rtf)");
  EXPECT_EQ(filters[5], "All files (*)");
  // A list of one image type offers images alone (the photo picker); a type the intake reads
  // nothing of names no filter; a group is offered once however many of its types are allowed.
  EXPECT_THAT(Builder::openPanelFilters({kImageContentType}), ElementsAre(filters[1]));
  EXPECT_THAT(Builder::nameFilters({"application/msword", "text/csv", "text/plain", kDataContentType}),
              ElementsAre(filters[3], "All files (*)"));
}

// The patterns of a filter, from its text "Name (*.a *.b)".
QStringList patternsOf(const std::string& filter) {
  // Looks for the last parenthesis, so one in the filter's name does no harm, and drops both
  // parentheses. In "PDF documents (*.pdf)" the opening one is at 14 of 21 characters, which
  // leaves 21 - 14 - 2 = 5: "*.pdf".
  const auto open = filter.rfind('(');
  return QString::fromStdString(filter.substr(open + 1, filter.size() - open - 2)).split(QLatin1Char(' '));
}

// The first filter lets through, in any letter case, exactly the names the intake takes by their
// extension: the documents the send reads and the images this build decodes; every other
// extension the system knows is left to "All files".
TEST(PendingAttachmentBuilder, TheFirstFilterTakesExactlyTheNamesTheIntakeReads) {
  std::vector<std::string> types{kImageContentType};
  for (auto& type : Builder::attachmentDocumentTypes()) types.push_back(type);
  const QStringList first = patternsOf(Builder::openPanelFilters(types).front());
  const QMimeDatabase database;
  QStringList imageGlobs;
  for (const auto& format : QImageReader::supportedMimeTypes()) {
    imageGlobs += database.mimeTypeForName(QString::fromLatin1(format)).globPatterns();
  }
  QStringList extensions;
  for (const auto& type : database.allMimeTypes()) {
    for (const auto& glob : type.globPatterns()) {
      const QString extension = glob.mid(2);
      // Keeps simple endings only. A glob such as "*.tar.gz" or one with a further wildcard does
      // not name a single extension from which a test name could be made.
      if (glob.startsWith(QLatin1String("*.")) && !extension.contains(QLatin1Char('.')) &&
          !extension.contains(QLatin1Char('*')) && !extensions.contains(extension)) {
        extensions.append(extension);
      }
    }
  }
  for (const auto& group : Builder::documentFileGroups()) {
    // Adds the intake's own extensions too, so that one the system's type database does not list
    // is still checked. Repeats are possible and harmless.
    for (const auto& extension : group.extensions) extensions.append(QString::fromStdString(extension));
  }
  int taken = 0;
  for (const auto& extension : extensions) {
    for (const QString& name : {QStringLiteral("file.") + extension, QStringLiteral("FILE.") + extension.toUpper()}) {
      const bool document =
          desktop::documentFormatForFileName(name.toStdString()) != model::DocumentFormat::UNSUPPORTED;
      const bool image = imageGlobs.contains(QStringLiteral("*.") + extension);
      // Works in both directions: a readable name missing from the filter fails, and so does a
      // name the filter lets through that the intake would not take.
      EXPECT_EQ(QDir::match(first, name), document || image) << name.toStdString();
      taken += document ? 1 : 0;
    }
  }
  // Guards against a loop that passes because it had next to nothing to compare. Only document
  // names count, and each extension gives two of them, such as file.pdf and FILE.PDF.
  EXPECT_GT(taken, 60);
  // Compares whole patterns, not names. "*,v" has to be asked for here because the loop above
  // collects only globs that start with "*.".
  for (const char* refused : {"*.doc", "*.docx", "*.asc", "*,v"}) EXPECT_FALSE(first.contains(QLatin1String(refused))) << refused;
  for (const char* read : {"report.pdf", "notes.log", "config.yaml", "tool.py", "build.sh", "letter.rtf", "a.JSON"}) {
    EXPECT_TRUE(QDir::match(first, QLatin1String(read))) << read;
  }
}

// The last folder picked from is the signed-in account's: nobody signed in keeps none, another
// account sees none, and a look after a sign-out forgets it for good.
TEST(PendingAttachmentBuilder, TheLastFolderPickedFromBelongsToTheAccountThatPickedIt) {
  TemporaryHome home;
  const QString ada = QString::fromStdString((home.path() / "ada").string());
  const QString bo = QString::fromStdString((home.path() / "bo").string());
  fs::create_directories(home.path() / "ada");
  fs::create_directories(home.path() / "bo");
  std::optional<std::string> account;
  // The memory asks for the account through this callback, which refers to the local variable;
  // changing the variable is all it takes to sign in, switch or sign out.
  PickedFolderMemory memory([&] { return account; });
  struct Step {
    std::optional<std::string> signedIn;
    std::optional<QString> picks;
    QString shown;
  };
  const std::vector<Step> steps{
      {std::nullopt, ada, ""},  // nobody signed in: nothing kept
      {"ada", std::nullopt, ""},
      {"ada", ada, ada},
      {"bo", std::nullopt, ""},  // another account: none, and Ada's is forgotten
      {"ada", std::nullopt, ""},
      {"ada", ada, ada},
      {std::nullopt, std::nullopt, ""},  // signed out
      {"ada", std::nullopt, ""},
      {"bo", bo, bo},
      {"bo", std::nullopt, bo},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    account = steps[i].signedIn;
    if (steps[i].picks) memory.remember(*steps[i].picks);
    // Looking is part of each step, because the look is what drops another account's folder: after
    // Ada's pick, Bo's look finds nothing, and Ada, back again, finds nothing either.
    EXPECT_EQ(memory.folder(), steps[i].shown) << "step " << i;
  }
  fs::remove(home.path() / "bo");
  EXPECT_EQ(memory.folder(), "") << "a folder since removed";
}

// Files… opens in the last folder picked from, else home; Photos… in the same last folder, else
// the Pictures folder (XDG), else home.
TEST(PendingAttachmentBuilder, ThePickersOpenInTheLastFolderElsePicturesOrHome) {
  TemporaryHome home;
  const fs::path user = home.path() / "user";
  fs::create_directories(user / ".config");
  ScopedVariable homeVariable("HOME", user.string());
  ScopedVariable config("XDG_CONFIG_HOME", (user / ".config").string());
  {
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the folders are asked for. $HOME is stored as text and left for the reader of the
    // file to expand.
    std::ofstream(user / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  }
  EXPECT_EQ(Builder::openPanelFolder(), user);
  EXPECT_EQ(Builder::photosPanelFolder(), user) << "no Pictures folder yet";
  fs::create_directories(user / "Bilder");
  EXPECT_EQ(Builder::openPanelFolder(), user);
  EXPECT_EQ(Builder::photosPanelFolder(), user / "Bilder");
  fs::create_directories(user / "Documents" / "trip");
  // The first file's folder counts; the second lies directly in the home folder and would give
  // another answer. Neither file is created, only the folder has to exist.
  Builder::rememberPickedFolder({user / "Documents" / "trip" / "ticket.pdf", user / "elsewhere.txt"});
  EXPECT_EQ(Builder::openPanelFolder(), user / "Documents" / "trip");
  EXPECT_EQ(Builder::photosPanelFolder(), user / "Documents" / "trip");
  // A pick of nothing, such as a cancelled dialog, leaves the remembered folder as it was.
  Builder::rememberPickedFolder({});
  EXPECT_EQ(Builder::openPanelFolder(), user / "Documents" / "trip");
  // Once the remembered folder is gone, each picker goes back to its own default instead of
  // opening on a missing path.
  fs::remove_all(user / "Documents");
  EXPECT_EQ(Builder::openPanelFolder(), user);
  EXPECT_EQ(Builder::photosPanelFolder(), user / "Bilder");
}

TEST(PendingAttachmentBuilder, TheSheetGoesOnTheFirstQualifyingWindowKeyWindowFirst) {
  // Only the visibility is set, and the window still qualifies: the defaults stand for a normal
  // level, a window that takes focus and has no parent. Each window below except the quick chat
  // panel differs from this one in a single property that rules it out.
  const OpenPanelWindow normal{.isVisible = true};
  const OpenPanelWindow hidden{};
  const OpenPanelWindow floating{.isVisible = true, .isNormalLevel = false};
  const OpenPanelWindow child{.isVisible = true, .hasTransientParent = true};
  const OpenPanelWindow tool{.isVisible = true, .isToolWindow = true};
  const OpenPanelWindow unfocusable{.isVisible = true, .acceptsFocus = false};
  const OpenPanelWindow quickChat{.isQuickChatPanel = true, .isVisible = true};
  struct Case {
    std::vector<OpenPanelWindow> windows;
    std::optional<std::size_t> key;
    std::optional<std::size_t> chosen;
  };
  const std::vector<Case> cases{
      {{}, std::nullopt, std::nullopt},
      {{hidden, floating, child, tool, unfocusable}, std::nullopt, std::nullopt},
      {{hidden, floating, child, tool, unfocusable, quickChat}, std::nullopt, std::nullopt},
      {{hidden, floating, child, tool, unfocusable, quickChat}, 5, 5},
      {{normal, quickChat}, 1, 1},
      {{normal, quickChat}, std::nullopt, 0},
      {{hidden, normal, normal}, 2, 2},
      {{hidden, normal, normal}, std::nullopt, 1},
      {{floating, normal}, 0, 1},
      {{normal}, 7, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The key window wins if it qualifies, otherwise the first qualifying window in the list does.
    // The quick chat panel is chosen only as the key window. A key that does not qualify (0,
    // floating) or lies outside the list (7 of 1) falls back to the search; with nothing suitable
    // there is no window.
    EXPECT_EQ(chooseOpenPanelWindow(cases[i].windows, cases[i].key), cases[i].chosen) << "case " << i;
  }
}

TEST(PendingAttachmentBuilder, AWindowKeptAboveOrBelowTheOthersIsNotAtTheNormalLevel) {
  struct Case {
    Qt::WindowFlags flags;
    bool normalLevel;
  };
  for (const auto& [flags, normalLevel] : {Case{Qt::Window, true}, Case{Qt::Window | Qt::WindowStaysOnTopHint, false},
                                           Case{Qt::Window | Qt::WindowStaysOnBottomHint, false}}) {
    QWindow window;
    window.setFlags(flags);
    // The level is read from the window's flags alone; the window is never shown here.
    EXPECT_EQ(describeOpenPanelWindow(window).isNormalLevel, normalLevel) << flags.toInt();
  }
}

}  // namespace
}  // namespace vorla::app::pending_attachment_builder_ui_test
