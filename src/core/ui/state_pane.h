#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// What a screen shows in the place of its content: a moving bar while it
// loads, a note when there is nothing, or the failure of a load with a
// "إعادة المحاولة" button, otherwise the content. One of them at a time:
// what showed before is taken out at once and deleted later (a tap inside it
// may still be running). The failure is the kit's load-failure card
// ("loadError", its button "retry"), titled when a title is given.
class StatePane : public QWidget {
  Q_OBJECT
public:
  enum class State { Loading, Empty, Error, Content };

  explicit StatePane(QWidget *parent = nullptr);

  State state() const { return state_; }

  void showLoading();
  void showEmpty(const QString &text);
  void showError(const QString &message, std::function<void()> retry, const QString &title = {});
  // Shows the content, which the pane takes.
  void showContent(QWidget *content);
  // The content shown, or null in the other states.
  QWidget *content() const { return state_ == State::Content ? shown_.data() : nullptr; }

private:
  void replace(State state, QWidget *next);

  QVBoxLayout *column_;
  State state_ = State::Loading;
  QPointer<QWidget> shown_;
};
