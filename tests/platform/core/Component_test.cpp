/*
 * Checks how components relate to the QObject that owns them: the owner's component children are
 * counted by class and listed by index, and the designing state passes from a component down to
 * those it owns. The two probe classes give the counting a base and a derived class to tell apart.
 * Components made with new are freed by their owner on the stack.
 */
#include "gardix/Component.h"
#include "platform/core/ComponentClass.h"

#include <gtest/gtest.h>

#include <QObject>

namespace gardix::platform::core {
namespace {

class TProbe : public TComponent {
  Q_OBJECT
 public:
  using TComponent::TComponent;
};

class TProbeChild : public TProbe {
  Q_OBJECT
 public:
  using TProbe::TProbe;
};

TEST(Component, OwnedComponentsInCreationOrderAndCountedByExactClassName) {
  QObject owner;
  auto* first = new TProbe(&owner);
  new QObject(&owner);  // not a component
  auto* derived = new TProbeChild(&owner);
  auto* second = new TProbe(&owner);
  auto* plain = new TComponent(&owner);

  EXPECT_EQ(first->ClassName(), "TProbe");
  EXPECT_EQ(derived->ClassName(), "TProbeChild");
  EXPECT_EQ(plain->ClassName(), "TComponent");
  EXPECT_EQ(first->Owner(), &owner);

  struct Case {
    const char* className;
    int count;
  };
  // The derived component is not counted as a TProbe, so that count is 2 and not 3. Case matters,
  // and the namespace is no part of the name.
  for (const Case& c : {Case{"TProbe", 2}, Case{"TProbeChild", 1}, Case{"tprobe", 0}, Case{"TComponent", 1},
                        Case{"gardix::platform::core::TProbe", 0}}) {
    EXPECT_EQ(CountOwnedOfClass(&owner, QString::fromLatin1(c.className)), c.count) << c.className;
  }

  TComponent container;
  new QObject(&container);
  auto* a = new TProbe(&container);
  auto* b = new TComponent(&container);
  ASSERT_EQ(container.ComponentCount(), 2);
  EXPECT_EQ(container.Components(0), a);
  EXPECT_EQ(container.Components(1), b);
  // An index equal to the count gives null.
  EXPECT_EQ(container.Components(2), nullptr);
  // The owner drops the deleted component, so b moves from index 1 to 0.
  delete a;
  EXPECT_EQ(container.ComponentCount(), 1);
  EXPECT_EQ(container.Components(0), b);
  (void)second;
}

TEST(Component, DesigningStateIsTakenOverFromADesigningOwnerAndPropagates) {
  TComponent form;
  auto* before = new TProbe(&form);
  EXPECT_FALSE(before->IsDesigning());

  form.SetDesigning(true);
  EXPECT_TRUE(before->IsDesigning()) << "set on owned components";
  // Created after the flag was set, so the state has to be picked up on construction; grandChild
  // gets it from created, not from form.
  auto* created = new TProbe(&form);
  auto* grandChild = new TProbe(created);
  EXPECT_TRUE(created->IsDesigning());
  EXPECT_TRUE(grandChild->IsDesigning());

  QObject plainOwner;
  EXPECT_FALSE(TProbe(&plainOwner).IsDesigning()) << "only a TComponent owner passes it on";

  form.SetDesigning(false);
  EXPECT_FALSE(created->IsDesigning());
  EXPECT_FALSE(grandChild->IsDesigning());
  EXPECT_EQ(form.ComponentState() & csDesigning, 0u);
}

}  // namespace
}  // namespace gardix::platform::core

#include "Component_test.moc"
