/*
 * Keeps the edited form as a root component that owns the others, and finds changes by comparison:
 * the form is written to JSON again and compared with the JSON kept at the last new, open or save.
 * A change undone by hand therefore counts as none. ComponentsChanged goes out after the state is
 * updated, so listeners see the new components, path and comparison base together.
 */
#include "designer/designform.h"

#include <exception>

#include "gardix/FormReader.h"
#include "platform/design/PropertyEditor.h"

namespace gardix::designer {

namespace {

using gardix::TComponent;

std::unique_ptr<TComponent> NewRoot() {
  auto root = std::make_unique<TComponent>();
  root->SetName(QStringLiteral("Form"));
  root->SetDesigning(true);  // what it owns is designed, not run
  return root;
}

// Case is ignored, so Timer1 blocks timer1; `except` lets a component change only the case of its
// own name.
bool NameTaken(const TComponent& root, const QString& name, const TComponent* except) {
  for (int i = 0; i < root.ComponentCount(); ++i) {
    const TComponent* c = root.Components(i);
    if (c != except && c->Name().compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

// saved_ is computed from root_, so root_ must stay declared before it.
TDesignForm::TDesignForm() : root_(NewRoot()), saved_(Written()) {}

TDesignForm::~TDesignForm() = default;

QList<TComponent*> TDesignForm::Components() const {
  QList<TComponent*> components;
  for (int i = 0; i < root_->ComponentCount(); ++i) components.append(root_->Components(i));
  return components;
}

QJsonObject TDesignForm::Written() const { return gardix::WriteForm(Components()); }

bool TDesignForm::Modified() const {
  try {
    return Written() != saved_;
  } catch (const std::exception&) {  // a value that cannot be stored: saving will say so
    return true;
  }
}

void TDesignForm::New() {
  root_ = NewRoot();
  filePath_.clear();
  saved_ = Written();
  emit ComponentsChanged();
}

void TDesignForm::Open(const QString& path) {
  // The file is read into a separate root, so a read that throws leaves the current form in place.
  // The move below destroys the old components.
  auto root = NewRoot();
  gardix::ReadFormFile(root.get(), path);
  root_ = std::move(root);
  filePath_ = path;
  saved_ = Written();
  emit ComponentsChanged();
}

void TDesignForm::Save(const QString& path) {
  gardix::WriteFormFile(path, Components());
  filePath_ = path;
  saved_ = Written();
}

TComponent* TDesignForm::Add(const platform::design::TComponentClass& componentClass) {
  TComponent* component = componentClass.create(root_.get());
  QString base = componentClass.ClassName();
  if (base.size() > 1 && base.startsWith(u'T')) base.remove(0, 1);
  // The new component already belongs to the root, so the name test leaves it out. The lowest free
  // number wins: for a class TTimer with Timer1 and Timer3 taken, the name is Timer2.
  int n = 1;
  while (NameTaken(*root_, base + QString::number(n), component)) ++n;
  component->SetName(base + QString::number(n));
  emit ComponentsChanged();
  return component;
}

void TDesignForm::Rename(TComponent* component, const QString& name) {
  if (name == component->Name()) return;
  if (!platform::design::IsIdentifier(name)) {
    throw platform::design::EPropertyError(QStringLiteral("\"%1\" is not a valid component name").arg(name));
  }
  if (NameTaken(*root_, name, component)) {
    throw platform::design::EPropertyError(QStringLiteral("A component named %1 already exists").arg(name));
  }
  component->SetName(name);
  emit ComponentsChanged();
}

void TDesignForm::Remove(TComponent* component) {
  // Callers must let go of the component first, as DeleteSelected does; pointers to it dangle from
  // here on.
  delete component;  // owned by the root
  emit ComponentsChanged();
}

}  // namespace gardix::designer
