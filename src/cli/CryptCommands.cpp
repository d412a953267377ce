#include "cli/CryptCommands.h"

#include <optional>
#include <ostream>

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
bool readPassword(const CryptOptions& options, Password& password, std::ostream& err,
                  const char* command) {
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
  return 2 + settings.IVSize +
         (usesPassword ? settings.keySettings.saltSize + settings.HMACKeySettings.saltSize : 0);
}

}  // namespace

int runEncrypt(const CryptOptions& options, std::ostream& err) {
  Password password;
  if (!readPassword(options, password, err, "encrypt")) return 2;
  auto input = readFile(options.input);
  if (!input) {
    err << "vortana encrypt: " << input.error().message << '\n';
    return 1;
  }
  crypto::CryptorError error;
  const auto message = crypto::Encryptor::encryptData(*input, crypto::CryptorSettings{}, password.text(), &error);
  if (!message) {
    err << "vortana encrypt: " << options.input.string() << ": " << error.message() << '\n';
    return 1;
  }
  if (Status written = writeFileAtomically(options.output, *message); !written) {
    err << "vortana encrypt: " << written.error().message << '\n';
    return 1;
  }
  return 0;
}

int runDecrypt(const CryptOptions& options, std::ostream& err) {
  Password password;
  if (!readPassword(options, password, err, "decrypt")) return 2;
  auto input = readFile(options.input);
  if (!input) {
    err << "vortana decrypt: " << input.error().message << '\n';
    return 1;
  }
  crypto::CryptorError error;
  auto plaintext = crypto::Decryptor::decryptData(*input, password.text(), &error);
  if (!plaintext) {
    err << "vortana decrypt: " << options.input.string() << ": " << error.message() << '\n';
    return 1;
  }
  // The format reads a message cut off inside its header as an empty
  // plaintext without error; an empty file is never what a user wants.
  if (input->size() < headerSize(*input)) {
    err << "vortana decrypt: " << options.input.string()
        << ": the message ends inside its header; nothing to decrypt\n";
    return 1;
  }
  Status written = writeFileAtomically(options.output, *plaintext);
  crypto::wipe(plaintext->data(), plaintext->size());
  if (!written) {
    err << "vortana decrypt: " << written.error().message << '\n';
    return 1;
  }
  return 0;
}

}  // namespace vortana
