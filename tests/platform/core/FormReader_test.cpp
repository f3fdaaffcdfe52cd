/*
 * Feeds small JSON forms to the form reader, from memory and from files, and compares what the
 * components then hold and what the writer gives back. The journal classes add a line to their
 * Host's list when a setter or Loaded runs, so a test can check the order of calls and the loading
 * state by comparing lists. A further class covers enumerated properties. Classes are found by the
 * names registered once for the suite, and a refused form must leave its owner without components.
 */
#include "gardix/FormReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "gardix/Events.h"

namespace gardix::platform::core {
namespace {

// Owns the components read in a test, keeps the journal they write and offers a handler slot.
class Host : public QObject {
  Q_OBJECT
 public:
  // Lines in the order things happened, written by the setters and Loaded of components owned by
  // this Host and by Ping.
  QStringList journal;

 public slots:
  // Has to be a slot, since a form gives its handler as text that is looked up on the owner. The
  // line ends in the sender's object name, empty if none was set.
  void Ping(QObject* sender) { journal.append(QStringLiteral("Ping from ") + sender->objectName()); }
};

// Thrown by TJournal::SetCount. It has no relation to EFormError, so a test can tell a setter's
// own error from one raised by the reader.
struct SetterRefused {};

// Holds a property in a base class: Qt's meta-object lists inherited properties first, so Base
// comes before everything TJournal declares.
class TJournalBase : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Base READ Base WRITE SetBase)
 public:
  using TComponent::TComponent;
  QString Base() const { return base_; }
  void SetBase(const QString& v) { Note("Base", v, base_); }

 protected:
  // Shared by the setters: stores the value, then logs it. Count set on B gives "B.Count" during
  // loading and "B.Count (not loading)" otherwise, so a setter run at the wrong time breaks an
  // exact list comparison. If the owner is not a Host, the value is stored and nothing is logged.
  template <typename T>
  void Note(const char* property, const T& value, T& field) {
    field = value;
    if (auto* host = qobject_cast<Host*>(Owner())) {
      host->journal.append(QStringLiteral("%1.%2%3").arg(Name(), QLatin1String(property),
                                                          IsLoading() ? QString() : QStringLiteral(" (not loading)")));
    }
  }

 private:
  QString base_;
};

// Properties are declared in the order First, Second, Secret, Count, OnPing.
class TJournal : public TJournalBase {
  Q_OBJECT
  Q_PROPERTY(bool First READ First WRITE SetFirst)
  Q_PROPERTY(QString Second READ Second WRITE SetSecond)
  Q_PROPERTY(QString Secret READ Secret WRITE SetSecret STORED false)
  Q_PROPERTY(int Count READ Count WRITE SetCount)
  Q_PROPERTY(gardix::TNotifyEvent OnPing READ OnPing WRITE SetOnPing)
 public:
  using TJournalBase::TJournalBase;
  bool First() const { return first_; }
  void SetFirst(bool v) { Note("First", v, first_); }
  QString Second() const { return second_; }
  void SetSecond(const QString& v) { Note("Second", v, second_); }
  QString Secret() const { return secret_; }
  void SetSecret(const QString& v) { Note("Secret", v, secret_); }
  int Count() const { return count_; }
  void SetCount(int v) {
    // Throws ahead of Note, so a refused number is neither stored nor logged.
    if (v < 0) throw SetterRefused{};
    Note("Count", v, count_);
  }
  TNotifyEvent OnPing() const { return onPing_; }
  void SetOnPing(const TNotifyEvent& v) { Note("OnPing", v, onPing_); }

  void Loaded() override {
    // The base version runs first and IsLoading is read after it. The mark is the reverse of the
    // one in Note: it shows up if the component still counts as loading at this point.
    TJournalBase::Loaded();
    if (auto* host = qobject_cast<Host*>(Owner())) {
      host->journal.append(Name() + QStringLiteral(".Loaded") + (IsLoading() ? QStringLiteral(" (loading)") : QString()));
    }
  }

 private:
  bool first_ = false;
  QString second_;
  QString secret_;
  int count_ = 0;
  TNotifyEvent onPing_;
};

// One enumerated and one set-of-flags property.
class TChoice : public TComponent {
  Q_OBJECT
  Q_PROPERTY(Color Shade READ Shade WRITE SetShade)
  Q_PROPERTY(Parts Edges READ Edges WRITE SetEdges)
 public:
  // Color has no member 3, and Part below leaves the bit of value 4 unused, so tests can offer
  // numbers that fit an int but not the enumeration.
  enum Color { Red = 1, Green = 2, Blue = 4 };
  Q_ENUM(Color)
  enum Part { Left = 1, Top = 2, Right = 8 };
  // Registering the set with Q_FLAG lets the meta-object turn text such as "Left|Right" into 1 | 8
  // = 9.
  Q_DECLARE_FLAGS(Parts, Part)
  Q_FLAG(Parts)

  using TComponent::TComponent;
  Color Shade() const { return shade_; }
  void SetShade(Color v) { shade_ = v; }
  Parts Edges() const { return edges_; }
  void SetEdges(Parts v) { edges_ = v; }

 private:
  // Needs an explicit start value, because 0 is not a Color.
  Color shade_ = Red;
  Parts edges_;
};

class FormReaderTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Both factories pass the form's owner to the
  // constructor, which is how a journal component later finds its Host through Owner().
  static void SetUpTestSuite() {
    RegisterComponentClass(QStringLiteral("TJournal"), [](QObject* owner) { return new TJournal(owner); });
    RegisterComponentClass(QStringLiteral("TChoice"), [](QObject* owner) { return new TChoice(owner); });
  }

  // The outer shape of a form: an object with the component array under "components". A form
  // lacking that key is refused.
  static QJsonObject Form(const QJsonArray& components) { return QJsonObject{{"components", components}}; }
  static QJsonObject Journal(const char* name, const QJsonObject& properties) {
    return QJsonObject{{"class", "TJournal"}, {"name", name}, {"properties", properties}};
  }

  // GoogleTest builds a new fixture for each test, so the journal starts empty and components left
  // with this owner are freed at the end of the test.
  Host host;
};

TEST_F(FormReaderTest, AssignsInDeclarationOrderWhileLoadingThenCallsLoadedInFileOrder) {
  // Listed backwards on purpose.
  const QJsonObject reversed{{"OnPing", "Ping"}, {"Count", 3}, {"Second", "two"}, {"First", true},
                             {"Base", "base"}};
  const auto read = ReadForm(&host, Form({Journal("B", reversed), Journal("A", {{"Second", "x"}, {"Base", "y"}})}));

  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0]->Name(), "B");
  EXPECT_EQ(read[1]->Name(), "A");
  // The order comes from the class, not from the JSON: Count is listed second for B but set
  // fourth. Both components get their values before the first Loaded runs, so Loaded may rely on
  // the whole form being assigned. The missing marks prove that the setters ran during loading and
  // Loaded after it.
  EXPECT_EQ(host.journal, QStringList({"B.Base", "B.First", "B.Second", "B.Count", "B.OnPing", "A.Base", "A.Second",
                                       "B.Loaded", "A.Loaded"}));
  const auto* b = qobject_cast<TJournal*>(read[0]);
  EXPECT_TRUE(b->First());
  EXPECT_EQ(b->Count(), 3);
  EXPECT_EQ(b->Owner(), &host);
}

TEST_F(FormReaderTest, EventBindsToTheOwnersSlotOfThatName) {
  const auto read = ReadForm(&host, Form({Journal("Pinger", {{"OnPing", "Ping"}})}));
  // Drops the line logged when OnPing was assigned, leaving just the calls made below.
  host.journal.clear();
  const auto* pinger = qobject_cast<TJournal*>(read.value(0));
  // An unbound event tests as false, so this guards the calls that follow.
  ASSERT_TRUE(pinger != nullptr && pinger->OnPing());
  pinger->OnPing()(&host);
  // Renaming the sender between two calls shows that the argument really reaches the slot.
  host.setObjectName("host");
  pinger->OnPing()(&host);
  EXPECT_EQ(host.journal, QStringList({"Ping from ", "Ping from host"}));

  // The event is written as the slot's name, the same text it was bound from.
  EXPECT_EQ(WriteForm(read).value("components")[0]["properties"]["OnPing"], QJsonValue("Ping"));
}

TEST_F(FormReaderTest, SecretComesFromTheEnvironmentOrAFileAndIsNeverWrittenBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // ASSERT_TRUE needs a function returning void, and a failure leaves only this lambda, not the
  // test.
  const auto writeFile = [&](const char* name, const QByteArray& content) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  };
  // The three files differ in their ending alone. Each must yield "from file", so a closing \n or
  // \r\n is not part of the secret.
  writeFile("lf", "from file\n");
  writeFile("crlf", "from file\r\n");
  writeFile("bare", "from file");
  qputenv("GARDIX_TEST_SECRET", "from env");

  struct Case {
    QJsonObject source;
    const char* value;
  };
  for (const Case& c : {Case{{{"env", "GARDIX_TEST_SECRET"}}, "from env"}, Case{{{"file", "lf"}}, "from file"},
                        Case{{{"file", "crlf"}}, "from file"}, Case{{{"file", "bare"}}, "from file"}}) {
    QObject owner;
    const QString formPath = dir.filePath("form.json");
    {
      // The inner block closes the file, and so flushes it, before ReadFormFile opens it.
      QFile form(formPath);
      ASSERT_TRUE(form.open(QIODevice::WriteOnly | QIODevice::Truncate));
      form.write(QJsonDocument(Form({Journal("Keeper", {{"Secret", c.source}, {"Second", "kept"}})})).toJson());
    }
    // A relative file is found beside the form file.
    const auto read = ReadFormFile(&owner, formPath);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(qobject_cast<TJournal*>(read[0])->Secret(), c.value);

    const QJsonObject written = WriteForm(read);
    // The source object goes back into the form, for example {"env": "GARDIX_TEST_SECRET"}, in
    // place of the value it led to.
    EXPECT_EQ(written.value("components")[0]["properties"]["Secret"], QJsonValue(c.source));
    EXPECT_EQ(written.value("components")[0]["properties"]["Second"], QJsonValue("kept"));
    // Searches the whole text, so the value cannot slip out under another key either.
    EXPECT_FALSE(QJsonDocument(written).toJson().contains(c.value));
  }
}

TEST_F(FormReaderTest, SecretAssignedInCodeIsLeftOutUntilItsSourceIsNamed) {
  TJournal keeper(&host);
  keeper.SetName("Keeper");
  keeper.SetSecret("typed in code");
  QJsonObject written = WriteForm({&keeper});
  // With a value but no known source, the key is left out altogether; it is not written empty.
  EXPECT_FALSE(written.value("components")[0]["properties"].toObject().contains("Secret"));
  EXPECT_FALSE(QJsonDocument(written).toJson().contains("typed in code"));

  // The test never sets HOST_SECRET: writing needs the source, not its value.
  SetSecretSource(&keeper, "Secret", {{"env", "HOST_SECRET"}});
  written = WriteForm({&keeper});
  EXPECT_EQ(written.value("components")[0]["properties"]["Secret"], QJsonValue(QJsonObject{{"env", "HOST_SECRET"}}));
  // Secret is declared STORED false and Second is not, so naming a source for Second is an error.
  EXPECT_THROW(SetSecretSource(&keeper, "Second", {{"env", "X"}}), EFormError) << "Second is no secret";
}

TEST_F(FormReaderTest, AConnectionUriCarryingAPasswordIsNeverWritten) {
  TJournal keeper(&host);
  keeper.SetName("Keeper");
  // The password sits before the @ in one URI and in a query parameter in the other. Both must be
  // noticed even though Second is an ordinary property.
  for (const char* uri : {"postgresql://ana:hunter2@db/x", "postgresql://db/x?sslpassword=hunter2"}) {
    keeper.SetSecond(QString::fromUtf8(uri));
    try {
      WriteForm({&keeper});
      ADD_FAILURE() << uri << " was written";
    } catch (const EFormError& e) {
      // The error has to say which component and property to look at, yet must not quote the
      // value, since that holds the password.
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Keeper.Second")) << e.what();
      EXPECT_FALSE(QString::fromUtf8(e.what()).contains("hunter2")) << e.what();
    }
  }
  // A user name alone and an unrelated parameter are no reason to refuse, so this URI is written
  // unchanged.
  keeper.SetSecond("postgresql://ana@db/x?sslmode=require");
  EXPECT_EQ(WriteForm({&keeper}).value("components")[0]["properties"]["Second"], "postgresql://ana@db/x?sslmode=require");
}

TEST_F(FormReaderTest, WrittenFormReadsBackToTheSameValues) {
  const auto read = ReadForm(&host, Form({Journal("A", {{"Base", "b"}, {"First", true}, {"Count", 7}})}));
  // A second owner keeps the copy apart from the first A.
  QObject other;
  const auto again = ReadForm(&other, WriteForm(read));
  ASSERT_EQ(again.size(), 1);
  const auto* a = qobject_cast<TJournal*>(again[0]);
  EXPECT_EQ(a->Base(), "b");
  EXPECT_TRUE(a->First());
  EXPECT_EQ(a->Count(), 7);
  // Second was not in the first form, so its empty default must survive the round trip too.
  EXPECT_EQ(a->Second(), "");
}

TEST_F(FormReaderTest, DesigningOwnerKeepsSecretAndEventSourcesWithoutResolvingThem) {
  // Makes sure the variable is absent: resolving the secret would then fail, as it does without a
  // designing owner.
  qunsetenv("GARDIX_TEST_MISSING");
  const QJsonObject properties{{"Secret", QJsonObject{{"env", "GARDIX_TEST_MISSING"}}}, {"OnPing", "NoSuchSlot"},
                               {"Second", "s"}};
  TComponent designer;
  // Must come before ReadForm, because the components take the state over from their owner.
  designer.SetDesigning(true);
  const auto read = ReadForm(&designer, Form({Journal("X", properties)}));
  ASSERT_EQ(read.size(), 1);
  const auto* x = qobject_cast<TJournal*>(read[0]);
  EXPECT_TRUE(x->IsDesigning());
  // The value stays empty and the event unbound, although the form named a source for each; the
  // comparison below shows that those sources were kept.
  EXPECT_TRUE(x->Secret().isEmpty());
  EXPECT_FALSE(x->OnPing());
  const QJsonObject written = WriteForm(read).value("components")[0]["properties"].toObject();
  // Walks the keys that were read, so further keys written with default values would not fail the
  // test.
  for (auto it = properties.begin(); it != properties.end(); ++it) EXPECT_EQ(written[it.key()], *it) << it.key().toStdString();
  // Still only a source: a plain secret is refused at design time too.
  EXPECT_THROW(ReadForm(&designer, Form({Journal("Y", {{"Secret", "hunter2"}})})), EFormError);
}

TEST_F(FormReaderTest, FormFileIsWrittenWholeOrNotAtAll) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto read = ReadForm(&host, Form({Journal("A", {{"Base", "b"}, {"Count", 7}})}));
  const QString path = dir.filePath("form.json");
  WriteFormFile(path, read);
  QObject other;
  const auto again = ReadFormFile(&other, path);
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(qobject_cast<TJournal*>(again[0])->Count(), 7);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"form.json"}) << "no temporary file left";

  // A folder where the file belongs, a file where its folder belongs.
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  for (const QString& target : {dir.filePath("folder"), dir.filePath("form.json/inner.json")}) {
    EXPECT_THROW(WriteFormFile(target, read), EFormError) << target.toStdString();
  }
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // After both refusals the earlier file still holds, byte for byte, what the writer produces for
  // this form.
  EXPECT_EQ(written.readAll(), QJsonDocument(WriteForm(read)).toJson(QJsonDocument::Indented));
  EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
}

TEST_F(FormReaderTest, FormFileLargerThanTheLimitIsRefusedUnread) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile large(dir.filePath("large.json"));
  ASSERT_TRUE(large.open(QIODevice::WriteOnly));
  // A valid form, padded with blanks to one byte past the limit.
  const QByteArray form = QJsonDocument(Form({Journal("A", {{"Count", 1}})})).toJson();
  // The blanks fill what the form leaves, making kFormFileMaxBytes + 1 bytes. Trailing blanks are
  // valid JSON, so size is the one reason to refuse the file.
  ASSERT_TRUE(large.write(form + QByteArray(kFormFileMaxBytes + 1 - form.size(), ' ')) > 0);
  large.close();
  // /dev/zero never ends and has no useful size to ask for, so a check of the reported file size
  // would not be enough to refuse it.
  for (const QString& path : {large.fileName(), QStringLiteral("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    QObject owner;
    try {
      ReadFormFile(&owner, path);
      ADD_FAILURE() << "read";
    } catch (const EFormError& e) {
      // Tells the size refusal apart from a parse error, which would be an EFormError as well.
      EXPECT_TRUE(e.Message().contains(u"larger than")) << e.Message().toStdString();
    }
  }
  // Cuts off the last blank, which leaves exactly the limit.
  ASSERT_TRUE(large.resize(kFormFileMaxBytes));
  QObject owner;
  EXPECT_EQ(ReadFormFile(&owner, large.fileName()).size(), 1) << "a file of exactly the limit is read";
}

TEST_F(FormReaderTest, FaultyFormsAreRefusedNamingThePropertyButNotTheSecret) {
  qunsetenv("GARDIX_TEST_MISSING");
  struct Case {
    QJsonObject form;
    // Text the message must contain: the class, property, slot, name or key at fault.
    const char* mentioned;
  };
  // Values are not converted to fit: 2.5 is not rounded for Count, and the text "true" is not a
  // bool. A secret must be an object with a single source, so plain text is refused and so are env
  // and file together. A component name may occur once in a form.
  const Case cases[] = {
      {Form({QJsonObject{{"class", "TNoSuchClass"}, {"name", "X"}}}), "TNoSuchClass"},
      {Form({Journal("X", {{"NoSuchProperty", 1}})}), "NoSuchProperty"},
      {Form({Journal("X", {{"objectName", "Y"}})}), "objectName"},
      {Form({Journal("X", {{"Count", "three"}})}), "Count"},
      {Form({Journal("X", {{"Count", 2.5}})}), "Count"},
      {Form({Journal("X", {{"First", "true"}})}), "First"},
      {Form({Journal("X", {{"OnPing", "NoSuchSlot"}})}), "NoSuchSlot"},
      {Form({Journal("X", {{"Secret", "hunter2"}})}), "Secret"},
      {Form({Journal("X", {{"Secret", QJsonObject{{"env", "GARDIX_TEST_MISSING"}}}})}), "Secret"},
      {Form({Journal("X", {{"Secret", QJsonObject{{"file", "/nonexistent/secret"}}}})}), "Secret"},
      {Form({Journal("X", {{"Secret", QJsonObject{{"env", "A"}, {"file", "B"}}}})}), "Secret"},
      {Form({Journal("X", {}), Journal("X", {})}), "X"},
      {QJsonObject{{"component", QJsonArray()}}, "components"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(QJsonDocument(c.form).toJson(QJsonDocument::Compact));
    try {
      ReadForm(&host, c.form);
      ADD_FAILURE() << "accepted " << text.toStdString();
    } catch (const EFormError& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.mentioned))) << e.what();
      EXPECT_FALSE(e.Message().contains(QLatin1String("hunter2"))) << e.what();
    }
    // The owner is shared by the cases, so anything left by one shows up here. In the duplicate
    // name case the first X is valid on its own and must still be gone.
    EXPECT_TRUE(host.findChildren<TComponent*>().isEmpty()) << "left behind by " << text.toStdString();
  }
}

// An enumerated property takes a name or a number of its enumeration, nothing else.
TEST_F(FormReaderTest, EnumeratedValuesMustBelongToTheirEnumeration) {
  struct Case {
    const char* property;
    QJsonValue value;
    // The marker cannot clash with a real result, since no accepted value is negative.
    int expected;  // -1: refused
  };
  // A Shade must equal one member: 3 would be Red | Green and 0 is no member, so both are refused,
  // and 1e12 must not be cut down to an int. Edges may combine members: 3 is Left | Top and 0 the
  // empty set. But 4 is an unknown bit, and 17 = 16 + 1 is refused although its 1 is Left.
  const Case cases[] = {
      {"Shade", "Blue", TChoice::Blue}, {"Shade", 2, TChoice::Green}, {"Shade", 3, -1},
      {"Shade", 0, -1},                 {"Shade", -1, -1},            {"Shade", 1e12, -1},
      {"Shade", 2.5, -1},               {"Shade", "Purple", -1},      {"Shade", true, -1},
      {"Edges", "Left|Right", 9},       {"Edges", 3, 3},              {"Edges", 0, 0},
      {"Edges", 4, -1},                 {"Edges", 17, -1},            {"Edges", "Left|Bottom", -1},
  };
  for (const Case& c : cases) {
    const QJsonObject form = Form({QJsonObject{{"class", "TChoice"}, {"name", "C"},
                                               {"properties", QJsonObject{{c.property, c.value}}}}});
    SCOPED_TRACE(QJsonDocument(form).toJson(QJsonDocument::Compact).toStdString());
    QObject owner;
    if (c.expected < 0) {
      EXPECT_THROW(ReadForm(&owner, form), EFormError);
      EXPECT_TRUE(owner.children().isEmpty());
      continue;
    }
    const auto read = ReadForm(&owner, form);
    ASSERT_EQ(read.size(), 1);
    const auto* choice = qobject_cast<TChoice*>(read[0]);
    ASSERT_NE(choice, nullptr);
    // One expected number serves both properties, so the name of the property picks the getter.
    EXPECT_EQ(QByteArray(c.property) == "Shade" ? static_cast<int>(choice->Shade()) : static_cast<int>(choice->Edges()), c.expected);
  }
}

TEST_F(FormReaderTest, ErrorOfASetterPassesThroughUnchanged) {
  // The form itself is in order, as -1 is a whole number; it is SetCount that refuses it. The
  // reader must not wrap that error in an EFormError, but still has to remove the component it had
  // begun to load.
  EXPECT_THROW(ReadForm(&host, Form({Journal("X", {{"Count", -1}})})), SetterRefused);
  EXPECT_TRUE(host.findChildren<TComponent*>().isEmpty());
}

}  // namespace
}  // namespace gardix::platform::core

#include "FormReader_test.moc"
