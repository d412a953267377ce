#include "cli/CryptCommands.h"

#include <functional>
#include <optional>
#include <ostream>

#include "cli/OutputGuard.h"
#include "crypto/Decryptor.h"
#include "crypto/Encryptor.h"
#include "platform/foundation/AtomicFile.h"

namespace vortana {
namespace {

// The password, wiped when dropped.
class Password {
 public:
  Password() = default;
  ~Password() { crypto::wipe(text_.data(), text_.size()); }
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// The password from the options: given outright, or the first line of a
// file without its line end (so `echo secret > file` works as expected).
bool readPassword(const CryptOptions& options, Password& password, std::ostream& err, const char* command) {
  if (options.password.empty() == options.passwordFile.empty()) {
    err << "vortana " << command << ": give either --password P or --password-file F\n";
    return false;
  }
  if (!options.password.empty()) {
    password.text() = options.password;
    return true;
  }
  auto bytes = readFile(options.passwordFile);
  if (!bytes) {
    err << "vortana " << command << ": " << bytes.error().message << '\n';
    return false;
  }
  std::string& text = password.text();
  text.assign(bytes->begin(), bytes->end());
  crypto::wipe(bytes->data(), bytes->size());
  const std::size_t lineEnd = text.find_first_of("\r\n");
  if (lineEnd != std::string::npos) text.resize(lineEnd);
  if (text.empty()) {
    err << "vortana " << command << ": " << options.passwordFile.string() << ": the password is empty\n";
    return false;
  }
  return true;
}

// The size of a message's header, from its first bytes (0 when unknown).
std::size_t headerSize(const std::vector<std::uint8_t>& message) {
  if (message.size() < 2) return 2;
  const crypto::CryptorSettings settings;
  const bool usesPassword = (message[1] & crypto::kOptionUsesPassword) != 0;
  return 2 + settings.IVSize + (usesPassword ? settings.keySettings.saltSize + settings.HMACKeySettings.saltSize : 0);
}

// What both commands share: the password, the input file, the transform,
// and the output written whole or not at all. `transform` gives the output
// bytes, or says in `why` what went wrong and gives nothing.
using Transform = std::function<std::optional<crypto::Bytes>(const std::vector<std::uint8_t>& input,
                                                             const std::string& password, std::string& why)>;

int runCrypt(const CryptOptions& options, std::ostream& err, const char* command, const Transform& transform) {
  Password password;
  if (!readPassword(options, password, err, command)) return 2;
  OutputGuard guard(options.overwrite);
  guard.addInput(options.input);
  guard.addInput(options.passwordFile);
  if (Status allowed = guard.check(options.output); !allowed) {
    err << "vortana " << command << ": " << allowed.error().message << '\n';
    return 1;
  }
  auto input = readFile(options.input);
  if (!input) {
    err << "vortana " << command << ": " << input.error().message << '\n';
    return 1;
  }
  std::string why;
  auto output = transform(*input, password.text(), why);
  if (!output) {
    err << "vortana " << command << ": " << options.input.string() << ": " << why << '\n';
    return 1;
  }
  Status written = guard.write(options.output, *output);
  crypto::wipe(output->data(), output->size());  // a plaintext must not linger in memory
  if (!written) {
    err << "vortana " << command << ": " << written.error().message << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int runEncrypt(const CryptOptions& options, std::ostream& err) {
  return runCrypt(options, err, "encrypt", [](const auto& input, const std::string& password, std::string& why) {
    crypto::CryptorError error;
    auto message = crypto::Encryptor::encryptData(input, crypto::CryptorSettings{}, password, &error);
    if (!message) why = error.message();
    return message;
  });
}

int runDecrypt(const CryptOptions& options, std::ostream& err) {
  return runCrypt(options, err, "decrypt", [](const auto& input, const std::string& password, std::string& why) {
    crypto::CryptorError error;
    auto plaintext = crypto::Decryptor::decryptData(input, password, &error);
    if (!plaintext) {
      why = error.message();
    } else if (input.size() < headerSize(input)) {
      // The format reads a message cut off inside its header as an empty
      // plaintext without error; an empty file is never what a user wants.
      why = "the message ends inside its header; nothing to decrypt";
      plaintext.reset();
    }
    return plaintext;
  });
}

}  // namespace vortana
