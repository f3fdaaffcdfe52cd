#include "platform/ui/CodePointLimit.h"

#include <QValidator>

namespace gardix::platform::ui {
namespace {

class CodePointValidator : public QValidator {
 public:
  CodePointValidator(int maxCodePoints, QObject* parent) : QValidator(parent), max_(maxCodePoints) {}

  State validate(QString& input, int&) const override {
    int count = 0;
    for (qsizetype i = 0; i < input.size(); ++i, ++count) {
      const QChar c = input.at(i);
      if (c.isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate())
        ++i;
      else if (c.isSurrogate())
        return Invalid;  // half a character: no text could hold it as typed
    }
    return count <= max_ ? Acceptable : Invalid;
  }

 private:
  int max_;
};

}  // namespace

void LimitToCodePoints(QLineEdit* edit, int maxCodePoints) {
  // One unit over two per code point: a paste that Qt cuts to fit this is then always
  // over the limit as well, so it is refused whole instead of going in cut.
  edit->setMaxLength(2 * maxCodePoints + 1);
  const QValidator* before = edit->validator();
  edit->setValidator(new CodePointValidator(maxCodePoints, edit));
  if (dynamic_cast<const CodePointValidator*>(before) != nullptr) delete before;
}

}  // namespace gardix::platform::ui
