#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/Kernel.h"

class QPushButton;

namespace qv {

// The small always-on-top tool window with its one button.
class TFormMain : public QWidget {
    Q_OBJECT
  public:
    // Shows the text view for a text, modally, owned by the main window.
    using TShowTextView =
        std::function<void(QWidget* owner, const QString& text, std::shared_ptr<IKernel> kernel)>;

    // Creates the kernel; raises when that fails (the window is not created then).
    explicit TFormMain(const QString& serverUrl, QWidget* parent = nullptr);
    ~TFormMain() override;

    std::shared_ptr<IKernel> Kernel() const { return FKernel; }
    QPushButton* InsertTextButton() const { return btInsertText; }
    // Replaces the text view (tests); empty: the text view itself.
    void SetShowTextView(TShowTextView show) { FShowTextView = std::move(show); }
    // The text view for text, initialised and shown modally; freed when it closes.
    static void ShowTextView(QWidget* owner, const QString& text, std::shared_ptr<IKernel> kernel);

  public slots:
    void btInsertTextClick();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void FormCreate(const QString& serverUrl);

    QPushButton* btInsertText = nullptr;
    std::shared_ptr<IKernel> FKernel;
    TShowTextView FShowTextView;
    bool FPainted = false;
};

}  // namespace qv
