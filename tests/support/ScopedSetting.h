#pragma once
// A setting the product reads from the environment, changed for one scope and put
// back after it. Child programs started meanwhile inherit it.
#include <QByteArray>
#include <QtGlobal>

namespace gardix::test {

class ScopedSetting {
 public:
  // A null value unsets it for the scope.
  ScopedSetting(const char* name, const QByteArray& value)
      : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~ScopedSetting() {
    if (wasSet_)
      qputenv(name_, saved_);
    else
      qunsetenv(name_);
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* name_;
  bool wasSet_;
  QByteArray saved_;
};

// A busy table is reported after `ms` instead of the product's few seconds: for tests
// that only need it reported.
class ShortBusyWait : public ScopedSetting {
 public:
  explicit ShortBusyWait(int ms = 300) : ScopedSetting("GARDIX_BUSY_TIMEOUT_MS", QByteArray::number(ms)) {}
};

// The test programs derive table keys cheaply (TestMain.cpp); a table made outside the
// tests, such as the SQLCipher 3 one in tests/data, opens only with the real derivation.
class RealKeyDerivation : public ScopedSetting {
 public:
  RealKeyDerivation() : ScopedSetting("GARDIX_TEST_KDF_ITER", QByteArray()) {}
};

}  // namespace gardix::test
