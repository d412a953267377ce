// The rating prompt's alert on our screens: an alert model the window shows,
// whose buttons report their index back to the prompt.
#pragma once

#include "ui/platform/AlertModel.h"
#include "settings/RatePrompt.h"

namespace vortana {

class RateAlert : public RatePromptAlertPresenter {
 public:
  AlertModel* model() { return &model_; }

  void show(const RatePromptAlert& alert, std::function<void(int)> dismissed) override {
    std::vector<AlertModel::Action> actions;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
      const int index = static_cast<int>(i);
      actions.push_back({QString::fromStdString(alert.buttons[i]),
                         index == alert.cancelButtonIndex ? AlertModel::Style::Cancel : AlertModel::Style::Default,
                         [dismissed, index] { dismissed(index); }});
    }
    model_.present(QString::fromStdString(alert.title), QString::fromStdString(alert.message), std::move(actions));
  }

 private:
  AlertModel model_;
};

}  // namespace vortana
