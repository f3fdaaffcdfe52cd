/*
 * Translates a filter text into an SQL condition with "?" placeholders and the list of values for
 * them, so a compared value never becomes part of the SQL. The parser descends from Expression
 * (OR) through Conjunction (AND) to Factor (parentheses or one comparison), which makes AND bind
 * tighter than OR. tok_ is the single token of lookahead: each level starts on its own first token
 * and leaves tok_ on the one after its last. Filters made only of "<>" joined by AND also get
 * `rejected`, a condition for the records left out.
 */
#include "platform/db/Filter.h"

#include "platform/db/Errors.h"
#include "platform/db/store/Query.h"

namespace gardix::platform::db {

namespace {

// Parentheses nest at most this deep: the parser recurses once per level, and a
// filter comes from outside.
constexpr int kMaxNesting = 64;

enum class Tok { End, Field, Text, Number, Op, And, Or, Open, Close };

// `text` comes without brackets or quotes and with doubled quotes already joined. `pos` counts
// from 0.
struct Token {
  Tok kind = Tok::End;
  QString text;
  int pos = 0;
};

class Parser {
 public:
  // Reads the first token, so construction can already raise. Both arguments are kept as
  // references and must outlive the parser.
  Parser(const QString& text, const std::vector<store::Field>& fields) : src_(text), fields_(fields) { Advance(); }

  FilterSql Parse() {
    FilterSql out;
    out.where = Expression(out.params);
    if (tok_.kind != Tok::End) Error(QStringLiteral("unexpected \"%1\"").arg(Start(tok_.text)));
    // Each comparison puts one "?" into `where` and one into `rejected_`, in the same order, so
    // the same params fit both conditions.
    if (onlyNotEqual_) out.rejected = QLatin1Char('(') + rejected_.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return out;
  }

 private:
  // An error quotes the start of a long text only: a filter may be megabytes long.
  static QString Start(const QString& text) {
    constexpr int kQuoted = 40;
    if (text.size() <= kQuoted) return text;
    // A character outside the basic plane takes two code units. If unit 40 is the first half of
    // such a pair, the cut moves to 39 so the pair is not split.
    const int cut = text.at(kQuoted - 1).isHighSurrogate() ? kQuoted - 1 : kQuoted;
    return text.left(cut) + QStringLiteral("...");
  }
  // The position is the start of the current token, counted from 1: a text without its closing
  // quote is reported where it opens.
  [[noreturn]] void Error(const QString& what) const {
    throw EDatabaseError(QStringLiteral("Filter \"%1\": %2 at position %3").arg(Start(src_), what).arg(tok_.pos + 1));
  }

  // Past the end this gives a null character, which is neither digit nor quote, so looking ahead
  // needs no bounds test.
  QChar At(int i) const { return i < src_.size() ? src_[i] : QChar(); }

  void Advance() {
    while (i_ < src_.size() && src_.at(i_).isSpace()) ++i_;
    tok_ = Token{Tok::End, QString(), static_cast<int>(i_)};
    if (i_ >= src_.size()) return;
    const QChar c = src_.at(i_);
    if (c == QLatin1Char('[')) return Bracketed();
    if (c == QLatin1Char('\'')) return Quoted();
    // A sign belongs to the number only when a digit follows directly: "-5" is one token, "- 5" is
    // an error.
    if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && At(i_ + 1).isDigit())) return Number();
    if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
      tok_.kind = c == QLatin1Char('(') ? Tok::Open : Tok::Close;
      tok_.text = c;
      ++i_;
      return;
    }
    if (QStringLiteral("=<>").contains(c)) return Operator();
    if (c.isLetter()) return Word();
    tok_.text = c;
    Error(QStringLiteral("unexpected \"%1\"").arg(c));
  }

  void Bracketed() {
    // The name ends at the first "]"; there is no way to escape one inside a name.
    const qsizetype close = src_.indexOf(QLatin1Char(']'), i_);
    if (close < 0) Error(QStringLiteral("a field name without \"]\""));
    tok_.kind = Tok::Field;
    tok_.text = src_.mid(i_ + 1, close - i_ - 1);
    i_ = close + 1;
  }

  void Quoted() {
    QString value;
    qsizetype j = i_ + 1;
    for (;;) {
      if (j >= src_.size()) Error(QStringLiteral("a text without its closing quote"));
      if (src_.at(j) == QLatin1Char('\'')) {
        // A doubled quote stands for one: 'O''Brien' gives O'Brien. The test looks one character
        // ahead, adds a single quote and skips both.
        if (At(j + 1) == QLatin1Char('\'')) {
          value += QLatin1Char('\'');
          j += 2;
          continue;
        }
        break;
      }
      value += src_.at(j++);
    }
    tok_.kind = Tok::Text;
    tok_.text = value;
    i_ = j + 1;
  }

  void Number() {
    qsizetype j = i_ + 1;
    bool dot = false;
    // A point is taken once, and only before a digit. "1.2.3" therefore yields 1.2, and the next
    // Advance refuses the second point.
    while (j < src_.size() && (src_.at(j).isDigit() || (!dot && src_.at(j) == QLatin1Char('.') && At(j + 1).isDigit()))) {
      if (src_.at(j) == QLatin1Char('.')) dot = true;
      ++j;
    }
    tok_.kind = Tok::Number;
    tok_.text = src_.mid(i_, j - i_);
    i_ = j;
  }

  void Operator() {
    // The two-character operators come first; otherwise "<=" would match "<" and leave "=" behind.
    static const QStringList ops{QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                 QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">")};
    for (const QString& op : ops) {
      if (src_.mid(i_, op.size()) == op) {
        tok_.kind = Tok::Op;
        tok_.text = op;
        i_ += op.size();
        return;
      }
    }
    tok_.text = src_.mid(i_, 2);
    Error(QStringLiteral("unknown operator"));
  }

  // Takes the whole run of letters and digits before comparing, so "ORDER" is an unexpected word
  // and not OR followed by "DER".
  void Word() {
    qsizetype j = i_;
    while (j < src_.size() && src_.at(j).isLetterOrNumber()) ++j;
    tok_.text = src_.mid(i_, j - i_);
    if (tok_.text.compare(QStringLiteral("AND"), Qt::CaseInsensitive) == 0) {
      tok_.kind = Tok::And;
    } else if (tok_.text.compare(QStringLiteral("OR"), Qt::CaseInsensitive) == 0) {
      tok_.kind = Tok::Or;
    } else {
      Error(QStringLiteral("unexpected \"%1\" (field names go in brackets, texts in quotes)").arg(Start(tok_.text)));
    }
    i_ = j;
  }

  // [A]=1 OR [B]=2 AND [C]=3 becomes ((A = ?) OR ((B = ?) AND (C = ?))), with the names quoted. A
  // single term gets no further parentheses.
  QString Expression(QList<QVariant>& params) {
    QStringList terms{Conjunction(params)};
    while (tok_.kind == Tok::Or) {
      // A record left out by an OR fails both sides, which `rejected_`, itself joined by OR,
      // cannot express. An OR at any depth therefore switches it off.
      onlyNotEqual_ = false;
      Advance();
      terms << Conjunction(params);
    }
    return terms.size() == 1 ? terms.front() : QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }

  QString Conjunction(QList<QVariant>& params) {
    QStringList factors{Factor(params)};
    while (tok_.kind == Tok::And) {
      Advance();
      factors << Factor(params);
    }
    return factors.size() == 1 ? factors.front()
                               : QLatin1Char('(') + factors.join(QStringLiteral(" AND ")) + QLatin1Char(')');
  }

  QString Factor(QList<QVariant>& params) {
    if (tok_.kind == Tok::Open) {
      // Counts the levels open now, not the groups in total: many groups side by side pass, while
      // the 65th nested one raises.
      if (++depth_ > kMaxNesting) Error(QStringLiteral("more than %1 levels of parentheses").arg(kMaxNesting));
      Advance();
      const QString inner = Expression(params);
      if (tok_.kind != Tok::Close) Error(QStringLiteral("\")\" expected"));
      Advance();
      --depth_;
      return inner;
    }
    return Comparison(params);
  }

  const store::Field& LookUp(const QString& name) {
    for (const store::Field& f : fields_) {
      if (f.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return f;
    }
    Error(QStringLiteral("no field \"%1\"").arg(Start(name)));
  }

  // A text field takes a number as written, so 007 stays "007". Other fields also accept a whole
  // number in quotes, but a fraction only without them: 1.5 passes, '1.5' does not. Whole numbers
  // are tried first because a double cannot hold every 64-bit integer exactly.
  QVariant Operand(const store::Field& field) {
    if (tok_.kind != Tok::Text && tok_.kind != Tok::Number) Error(QStringLiteral("a quoted text or a number expected"));
    const QString value = tok_.text;
    if (field.text) return value;  // text fields compare as text, letter case counting
    bool ok = false;
    const qlonglong whole = value.trimmed().toLongLong(&ok);
    if (ok) return whole;
    const double real = value.trimmed().toDouble(&ok);
    if (ok && tok_.kind == Tok::Number) return real;
    Error(QStringLiteral("\"%1\" is not a number for field \"%2\"").arg(Start(value), field.name));
  }

  QString Comparison(QList<QVariant>& params) {
    if (tok_.kind != Tok::Field) Error(QStringLiteral("a comparison \"[Field] op value\" expected"));
    // Looked up before Advance() replaces the name in tok_. From here on the SQL uses the field's
    // own spelling, not the one typed.
    const store::Field& field = LookUp(tok_.text);
    Advance();
    if (tok_.kind != Tok::Op) Error(QStringLiteral("one of = <> < > <= >= expected"));
    const QString op = tok_.text;
    Advance();
    // Appended in reading order, which is also the order of the "?" marks.
    params << Operand(field);
    Advance();
    // "<>" leaves out the equal values and, in an integer field, no value.
    const QString column = sql::Quote(field.name);
    // Once false it stays false: a single other operator anywhere rules out `rejected`.
    onlyNotEqual_ = onlyNotEqual_ && op == QStringLiteral("<>");
    rejected_ << (field.text ? QStringLiteral("%1 = ?").arg(column) : QStringLiteral("(%1 = ? OR %1 IS NULL)").arg(column));
    return QStringLiteral("(%1 %2 ?)").arg(column, op);
  }

  const QString& src_;
  const std::vector<store::Field>& fields_;
  qsizetype i_ = 0;
  int depth_ = 0;
  Token tok_;
  bool onlyNotEqual_ = true;
  QStringList rejected_;
};

}  // namespace

FilterSql ParseFilter(const QString& text, const std::vector<store::Field>& fields) {
  // A blank filter is an error and does not mean "all records"; a caller with no filter must not
  // call this.
  if (text.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("Filter is empty"));
  return Parser(text, fields).Parse();
}

}  // namespace gardix::platform::db
