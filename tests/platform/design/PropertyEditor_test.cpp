/*
 * Checks how property editors turn typed text into a component's value and back, and how the
 * registry picks an editor for a property. A sample component with properties of several types is
 * looked up through its meta-object, and the editor found for it is driven with SetValue and read
 * back with GetValue. Text an editor refuses must surface as EPropertyError, while an exception
 * from a setter comes through unchanged. The registry tests add registrations and never remove
 * them, so their steps depend on the order in which they run.
 */
#include "platform/design/PropertyEditor.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "gardix/Events.h"
#include "gardix/FormReader.h"
#include "platform/design/Registry.h"

namespace gardix::platform::design {
namespace {

using gardix::TComponent;
using gardix::TNotifyEvent;

// Has no base in common with EPropertyError, so a test can tell an exception raised by a setter
// from one raised by an editor.
struct SetterRefused {};

// The order of the Q_PROPERTY lines matters: the last test expects the editors in exactly this
// order. Q_OBJECT inside a .cpp file is also why the .moc file is included at the bottom.
class TSample : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
  Q_PROPERTY(int Count READ Count WRITE SetCount)
  Q_PROPERTY(QString Secret READ Secret WRITE SetSecret STORED false)
  Q_PROPERTY(gardix::TNotifyEvent OnPing READ OnPing WRITE SetOnPing)
  Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
  Q_PROPERTY(double Near READ Near WRITE SetNear)
  Q_PROPERTY(double Far READ Far WRITE SetFar)
 public:
  using TComponent::TComponent;
  QString Text() const { return text_; }
  void SetText(const QString& v) { text_ = v; }
  bool Flag() const { return flag_; }
  void SetFlag(bool v) { flag_ = v; }
  int Count() const { return count_; }
  // Throws before count_ is touched, so a refused value leaves the old one in place.
  void SetCount(int v) {
    if (v < 0) throw SetterRefused{};
    count_ = v;
  }
  QString Secret() const { return secret_; }
  void SetSecret(const QString& v) { secret_ = v; }
  TNotifyEvent OnPing() const { return onPing_; }
  void SetOnPing(const TNotifyEvent& v) { onPing_ = v; }
  QStringList Lines() const { return lines_; }
  void SetLines(const QStringList& v) { lines_ = v; }
  // Near and Far store nothing, because the registry tests only ask which editor they get.
  double Near() const { return 0; }
  void SetNear(double) {}
  double Far() const { return 0; }
  void SetFar(double) {}

 private:
  QString text_;
  bool flag_ = false;
  int count_ = 0;
  QString secret_;
  TNotifyEvent onPing_;
  QStringList lines_;
};

// Declares no properties of its own. It inherits Near and Far, so the same property can be looked
// up on two classes and only the class can make the editor differ.
class TSampleChild : public TSample {
  Q_OBJECT
 public:
  using TSample::TSample;
};

// metaObject() is virtual, so a TSampleChild passed as TComponent& is looked up as a TSampleChild.
// The name must match a Q_PROPERTY exactly, since indexOfProperty gives -1 for an unknown one.
std::unique_ptr<TPropertyEditor> EditorOf(TComponent& component, const char* property) {
  const QMetaObject* meta = component.metaObject();
  return GetPropertyEditor(&component, meta->property(meta->indexOfProperty(property)));
}

TEST(PropertyEditor, DefaultEditorsShowAndAssignEachKind) {
  struct Case {
    const char* property;
    TPropertyAttributes attributes;
    QString typed;
    QString shown;
  };
  // Typed and shown text may differ: "true" is shown as "True", and " 42 " loses its spaces. Empty
  // text is accepted for an event or a secret, whereas Count refuses it in the refusal test below.
  const Case cases[] = {
      {"Text", {}, QStringLiteral("abc ü"), QStringLiteral("abc ü")},
      {"Flag", paValueList, QStringLiteral("true"), QStringLiteral("True")},
      {"Flag", paValueList, QStringLiteral("False"), QStringLiteral("False")},
      {"Count", {}, QStringLiteral(" 42 "), QStringLiteral("42")},
      {"OnPing", {}, QStringLiteral("HandlePing"), QStringLiteral("HandlePing")},
      {"OnPing", {}, QString(), QString()},
      {"Secret", {}, QStringLiteral("env:SAMPLE_KEY"), QStringLiteral("env:SAMPLE_KEY")},
      {"Secret", {}, QStringLiteral("file:keys/sample.txt"), QStringLiteral("file:keys/sample.txt")},
      {"Secret", {}, QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " <- " + c.typed.toStdString());
    // A new component for each case, so no value from an earlier row can be mistaken for the one
    // just typed.
    TSample sample;
    const auto editor = EditorOf(sample, c.property);
    EXPECT_EQ(editor->GetAttributes(), c.attributes);
    editor->SetValue(c.typed);
    EXPECT_EQ(editor->GetValue(), c.shown);
  }
}

// The editors are temporaries that are gone before the form is written, so the typed source has to
// be kept outside them. The getters still return empty values, yet WriteForm turns
// "env:SAMPLE_KEY" into the object {"env": "SAMPLE_KEY"} and writes the event as its plain handler
// name.
TEST(PropertyEditor, SecretAndEventAreKeptAsSourcesNeverAssigned) {
  TSample sample;
  EditorOf(sample, "Secret")->SetValue(QStringLiteral("env:SAMPLE_KEY"));
  EditorOf(sample, "OnPing")->SetValue(QStringLiteral("HandlePing"));
  EXPECT_TRUE(sample.Secret().isEmpty());
  EXPECT_FALSE(sample.OnPing());
  const QJsonObject written = gardix::WriteForm({&sample}).value("components")[0]["properties"].toObject();
  EXPECT_EQ(written["Secret"].toObject(), (QJsonObject{{"env", "SAMPLE_KEY"}}));
  EXPECT_EQ(written["OnPing"].toString(), QStringLiteral("HandlePing"));
}

TEST(PropertyEditor, RefusedTextLeavesThePropertyAsItWas) {
  struct Case {
    const char* property;
    QString typed;
  };
  // Count takes neither trailing letters nor exponent notation, a handler name may not start with
  // a digit or contain a space, and a secret needs a known prefix followed by a usable name. Lines
  // refuses because its type has no editor that takes text.
  const Case cases[] = {
      {"Count", QStringLiteral("4x")},       {"Count", QString()},
      {"Count", QStringLiteral("1e3")},      {"Flag", QStringLiteral("yes")},
      {"OnPing", QStringLiteral("1Ping")},   {"OnPing", QStringLiteral("Handle Ping")},
      {"Secret", QStringLiteral("hunter2")}, {"Secret", QStringLiteral("env:")},
      {"Secret", QStringLiteral("env:A B")}, {"Secret", QStringLiteral("http:x")},
      {"Lines", QStringLiteral("a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " <- " + c.typed.toStdString());
    TSample sample;
    const auto editor = EditorOf(sample, c.property);
    const QString before = editor->GetValue();
    // A try block instead of EXPECT_THROW, because the message has to be examined too. ADD_FAILURE
    // does not leave the function, so the comparison after the block and the remaining cases still
    // run.
    try {
      editor->SetValue(c.typed);
      ADD_FAILURE() << "accepted";
    } catch (const EPropertyError& e) {
      // A secret typed by mistake is not echoed back.
      EXPECT_FALSE(e.Message().contains(QStringLiteral("hunter2"))) << e.what();
    }
    EXPECT_EQ(editor->GetValue(), before);
  }
}

// "-1" is a well-formed integer, so it passes the editor and is refused only in SetCount. Storing
// 7 first distinguishes an untouched value from the default 0.
TEST(PropertyEditor, ErrorOfTheSetterPassesThrough) {
  TSample sample;
  const auto editor = EditorOf(sample, "Count");
  editor->SetValue(QStringLiteral("7"));
  EXPECT_THROW(editor->SetValue(QStringLiteral("-1")), SetterRefused);
  EXPECT_EQ(sample.Count(), 7);
}

TEST(PropertyEditor, TypeWithoutEditorIsShownReadOnly) {
  TSample sample;
  sample.SetLines({QStringLiteral("a")});
  const auto editor = EditorOf(sample, "Lines");
  EXPECT_EQ(editor->GetAttributes(), paReadOnly);
  EXPECT_THROW(editor->SetValue(QStringLiteral("b")), EPropertyError);
}

// Each Tag makes a distinct type with the same behaviour, so the type of an editor reveals which
// registration produced it.
template <int Tag>
class TTagged : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
};

// The cast gives null for any other tag: Is<2> is false for a TTagged<3>.
template <int Tag>
bool Is(const std::unique_ptr<TPropertyEditor>& editor) {
  return dynamic_cast<const TTagged<Tag>*>(editor.get()) != nullptr;
}

// Registrations are for double properties only, which no other test uses.
TEST(PropertyEditorRegistry, MostSpecificRegistrationWins) {
  const int type = qMetaTypeId<double>();
  TSample sample;
  TSampleChild child;
  // Has to come before the first registration below, which gives every double property an editor.
  EXPECT_EQ(EditorOf(sample, "Near")->GetAttributes(), paReadOnly);  // no editor for double by default

  // A null class and an empty name set no limit, so this is the fallback for double properties of
  // any class.
  RegisterPropertyEditor(type, nullptr, QString(), PropertyEditorClass<TTagged<1>>("T1"));
  EXPECT_TRUE(Is<1>(EditorOf(sample, "Near")));
  RegisterPropertyEditor(type, &TSample::staticMetaObject, QString(), PropertyEditorClass<TTagged<2>>("T2"));
  EXPECT_TRUE(Is<2>(EditorOf(sample, "Near")));
  EXPECT_TRUE(Is<2>(EditorOf(child, "Near")));
  RegisterPropertyEditor(type, &TSampleChild::staticMetaObject, QString(), PropertyEditorClass<TTagged<3>>("T3"));
  EXPECT_TRUE(Is<3>(EditorOf(child, "Near")));   // the nearer class
  EXPECT_TRUE(Is<2>(EditorOf(sample, "Near")));  // a descendant's editor is not the ancestor's
  // For Far on the child, the registrations for any class, for TSample and for TSampleChild all
  // apply as well, and the one with the name still wins. Near does not match the name and keeps
  // T3.
  RegisterPropertyEditor(type, nullptr, QStringLiteral("Far"), PropertyEditorClass<TTagged<4>>("T4"));
  EXPECT_TRUE(Is<4>(EditorOf(child, "Far")));  // a name beats a class
  EXPECT_TRUE(Is<3>(EditorOf(child, "Near")));
  // Same type, class and name as T4, so it takes that place instead of standing beside it.
  RegisterPropertyEditor(type, nullptr, QStringLiteral("Far"), PropertyEditorClass<TTagged<5>>("T5"));
  EXPECT_TRUE(Is<5>(EditorOf(sample, "Far")));  // the same registration again replaces
  EXPECT_FALSE(Is<1>(EditorOf(sample, "Text")));  // another type
}

TEST(PropertyEditorRegistry, PalettePagesKeepTheirClassesOnceAndFormsCanReadThem) {
  RegisterComponents(QStringLiteral("Samples"), {ComponentClass<TSample>()});
  RegisterComponents(QStringLiteral("More"), {ComponentClass<TSampleChild>()});
  // Repeats TSample on a page that already has it. The page must keep its place before "More" and
  // list TSample once, with TSampleChild added after it.
  RegisterComponents(QStringLiteral("Samples"), {ComponentClass<TSample>(), ComponentClass<TSampleChild>()});
  EXPECT_EQ(PalettePages(), (QStringList{QStringLiteral("Samples"), QStringLiteral("More")}));
  QStringList names;
  for (const TComponentClass& c : PaletteClasses(QStringLiteral("Samples"))) names << c.ClassName();
  EXPECT_EQ(names, (QStringList{QStringLiteral("TSample"), QStringLiteral("TSampleChild")}));

  TComponent owner;
  const auto read = gardix::ReadForm(&owner, QJsonObject{{"components", QJsonArray{QJsonObject{
                                                                          {"class", "TSampleChild"},
                                                                          {"name", "Child1"},
                                                                          {"properties", QJsonObject{{"Text", "t"}}}}}}});
  // Fatal on purpose, since the next line indexes the first element.
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read[0]->ClassName(), QStringLiteral("TSampleChild"));
}

// The comparison is exact, so a property inherited from a base class, such as QObject's
// objectName, would make it fail if it were listed.
TEST(PropertyEditorRegistry, ComponentPropertiesAreListedInDeclarationOrder) {
  TSample sample;
  QStringList names;
  for (const auto& editor : GetComponentProperties(&sample)) names << editor->GetName();
  EXPECT_EQ(names, (QStringList{"Text", "Flag", "Count", "Secret", "OnPing", "Lines", "Near", "Far"}));
}

}  // namespace
}  // namespace gardix::platform::design

#include "PropertyEditor_test.moc"
