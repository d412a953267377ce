// The feedback mail: the device's model name from its hardware identifier,
// and the mail itself (greeting as subject and first line, then after six
// empty lines the model, the system version, the application's name and
// version).
#pragma once

#include <QString>

#include <string>

#include "ui/platform/DeviceProfile.h"

namespace vortana {

// The marketing name of a known identifier ("iPhone9,3" → "iPhone 7"),
// else the identifier itself.
std::string machineName(const std::string& identifier);

// The device's hardware identifier: the device profile's model when it has
// one, else the machine field of uname ("x86_64").
std::string deviceIdentifier(const DeviceProfile& device);

struct FeedbackMail {
  std::string recipient;
  std::string subject;
  std::string body;  // plain text
};

FeedbackMail feedbackMail(const std::string& greeting, const std::string& machine, const std::string& systemVersion,
                          const std::string& displayName, const std::string& shortVersion,
                          const std::string& recipient);

// The mail as a mailto: address (RFC 6068): recipient, subject and body
// percent-encoded as UTF-8, line breaks as CRLF.
QString mailtoUrl(const FeedbackMail& mail);

}  // namespace vortana
