// The one reader of secrets kept in files: what it returns and what it refuses.
#include "platform/core/SecretFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <variant>

namespace gardix::platform::core {
namespace {

using Expected = std::variant<QString, SecretFileProblem>;

// The alternative held in `expected` picks the check: a QString means the read must return exactly
// that text, a SecretFileProblem means it must throw with that problem.
struct SecretCase {
  const char* name;
  QByteArray content;  // written to a fresh file, unless `path` names one
  Expected expected;
  const char* path = nullptr;  // "{dir}" is the test's directory
  qint64 sparseSize = 0;       // grows the file to this size without writing it
};

void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

class SecretFileCases : public ::testing::TestWithParam<SecretCase> {};

TEST_P(SecretFileCases, ReadsOrRefusesNamingTheFile) {
  const SecretCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString path = dir.filePath(QStringLiteral("secret"));
  if (c.path != nullptr) {
    path = QString::fromUtf8(c.path).replace(QStringLiteral("{dir}"), dir.path());
  } else {
    // This QFile is local to the branch, so its destructor flushes and closes the file before
    // ReadSecretFile opens the same path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(c.content), c.content.size());
    // The resize leaves a hole, so the 4 GiB row takes almost no disk. 4 << 30 is 2^32, whose low
    // 32 bits are zero: a size cut to 32 bits would pass for an empty file.
    if (c.sparseSize > 0) {
      ASSERT_TRUE(file.resize(c.sparseSize));
    }
  }

  if (const auto* text = std::get_if<QString>(&c.expected)) {
    EXPECT_EQ(ReadSecretFile(path), *text);
    return;
  }
  try {
    const QString read = ReadSecretFile(path);
    // Reports only the length, so the text that was read stays out of the test log.
    ADD_FAILURE() << "accepted, " << read.size() << " characters";
  } catch (const ESecretFileError& e) {
    EXPECT_EQ(e.Problem(), std::get<SecretFileProblem>(c.expected)) << e.what();
    // The path must come back as it was passed in, not resolved or shortened.
    EXPECT_EQ(e.Path(), path);
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
  }
}

using P = SecretFileProblem;

// 1023 letters and a newline make 1024 bytes, which are accepted; 1025 are refused. The two
// devices never reach an end, so the reader has to stop by the count it has read, and /dev/zero
// must give TooLarge although its bytes are zeros. The NulByte row passes its length, 7, because a
// plain literal would end at the zero after two bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecretFileCases,
    ::testing::Values(
        SecretCase{"NoNewline", "s3cret", QStringLiteral("s3cret")},
        SecretCase{"Newline", "s3cret\n", QStringLiteral("s3cret")},
        SecretCase{"Crlf", "s3cret\r\n", QStringLiteral("s3cret")},
        SecretCase{"OnlyOneNewlineDropped", "s3cret\n\n", QStringLiteral("s3cret\n")},
        SecretCase{"LoneCarriageReturnKept", "s3cret\r", QStringLiteral("s3cret\r")},
        SecretCase{"BlanksKept", " s3cret \n", QStringLiteral(" s3cret ")},
        SecretCase{"Accented", "senhá\n", QStringLiteral("senhá")},
        SecretCase{"ByteOrderMarkKept", "\xEF\xBB\xBFs3cret", QStringLiteral("\uFEFFs3cret")},
        SecretCase{"AtTheLimit", QByteArray(1023, 'k') + '\n', QString(1023, u'k')},
        SecretCase{"Empty", "", P::Empty},
        SecretCase{"OnlyNewline", "\n", P::Empty},
        SecretCase{"OnlyCrlf", "\r\n", P::Empty},
        SecretCase{"OneByteOverTheLimit", QByteArray(1025, 'k'), P::TooLarge},
        SecretCase{"Latin1", "senh\xE1", P::NotUtf8},
        SecretCase{"CutSequence", "senh\xC3", P::NotUtf8},
        SecretCase{"Overlong", "a\xC0\xAF", P::NotUtf8},
        SecretCase{"Surrogate", "a\xED\xA0\x80", P::NotUtf8},
        SecretCase{"NulByte", QByteArray("s3\0cret", 7), P::NulByte},
        SecretCase{"Missing", "", P::Unreadable, "{dir}/none"},
        SecretCase{"Directory", "", P::Unreadable, "{dir}"},
        SecretCase{"Zeros", "", P::TooLarge, "/dev/zero"},
        SecretCase{"Random", "", P::TooLarge, "/dev/urandom"},
        SecretCase{"FourGibibytes", "s3cret\n", P::TooLarge, nullptr, qint64{4} << 30}),
    [](const ::testing::TestParamInfo<SecretCase>& info) { return std::string(info.param.name); });

// A pipe (`--table-password-file <(command)`, a named pipe) is read until its writer
// closes it; one whose writer sends nothing is given up after the wait, saying so.
TEST(SecretFilePipes, APipeIsReadUntilItClosesAndOneThatSendsNothingIsGivenUp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  // The shell gets the pipe's path as $0, so the path needs no quoting inside the script. For the
  // first 0.3 s the pipe has no writer, and a reader that took this for the end of the data would
  // find nothing.
  QProcess writer;  // opens the pipe late, as a slow command would
  writer.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("sleep 0.3; printf 's3cret\\n' > \"$0\""), fifo});
  try {
    EXPECT_EQ(ReadSecretFile(fifo, 10000), QStringLiteral("s3cret"));
  } catch (const ESecretFileError& e) {
    ADD_FAILURE() << e.what();
  }
  // The shell must be gone before the next read, which needs a pipe that nobody holds open for
  // writing.
  writer.waitForFinished();

  try {
    // The wait is in milliseconds: 200 appears in the message as 0.2 s.
    ReadSecretFile(fifo, 200);
    ADD_FAILURE() << "a pipe nobody writes to was read";
  } catch (const ESecretFileError& e) {
    EXPECT_EQ(e.Problem(), SecretFileProblem::NothingArrived) << e.what();
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("sent nothing within 0.2 s"))) << e.what();
  }
}

}  // namespace
}  // namespace gardix::platform::core
