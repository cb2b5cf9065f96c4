#pragma once

#include "UIKit/UIViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

class MFMailComposeViewController;

enum class MFMailComposeResult { cancelled, saved, sent, failed };

struct MailMessage {
    std::vector<std::string> toRecipients;
    std::string subject;
    std::string body;
    bool isHTML = false;
};

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MFMailComposeViewController& controller, MFMailComposeResult result,
                                                std::exception_ptr error) = 0;
};

// The mail composer. This system has no mail account of its own: mail can be
// sent only once a host installs a sender (canSendMail() is false until then).
// Sending or cancelling (sendSend/sendCancel, the composer's two buttons)
// tells the delegate, which dismisses the composer.
class MFMailComposeViewController : public UIViewController {
public:
    // Delivers one message; returns normally when sent, throws when it failed.
    using Sender = std::function<void(const MailMessage&)>;

    static bool canSendMail();
    // Thread-safe; an empty sender takes mail away again.
    static void setSender(Sender sender);

    void setToRecipients(std::vector<std::string> recipients) { message_.toRecipients = std::move(recipients); }
    void setSubject(std::string subject) { message_.subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML) {
        message_.body = std::move(body);
        message_.isHTML = isHTML;
    }
    const MailMessage& message() const { return message_; }

    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void sendSend();
    void sendCancel();

private:
    void finish(MFMailComposeResult result, std::exception_ptr error);

    MailMessage message_;
    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
    bool finished_ = false;
};

}  // namespace uikit
