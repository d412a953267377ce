// Moves between the screens: the main screen first, the edit screen pushed
// over it for a picked picture and popped when it closes. Each visit of
// the edit screen gets a controller of its own.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "engine/FilterEditViewController.h"

namespace vortana {

class Navigator : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* editScreen READ editScreen NOTIFY editOpened)

 public:
  using MakeEditScreen = std::function<std::unique_ptr<FilterEditViewController>()>;
  explicit Navigator(MakeEditScreen make, QObject* parent = nullptr) : QObject(parent), make_(std::move(make)) {}

  QObject* editScreen() const { return edit_.get(); }
  FilterEditViewController* edit() const { return edit_.get(); }

  // A new edit screen, prepared by `handOff` before it loads, then shown.
  FilterEditViewController& openEdit(const std::function<void(FilterEditViewController&)>& handOff);

 signals:
  void editOpened();
  void editClosed();

 private:
  MakeEditScreen make_;
  std::unique_ptr<FilterEditViewController> edit_;
  std::unique_ptr<FilterEditViewController> closing_;  // kept until the view has let go of it
};

}  // namespace vortana
