#pragma once

class QWidget;

namespace qv {

class THtmlView;

// The text view's keyboard: the page has it when the window opens, and once a video window
// has closed the word that opened it has the focus again, so that Tab goes on from there.
// Main thread only.
class TWordFocus {
  public:
    // window: the text view, which owns view and this.
    TWordFocus(QWidget* window, THtmlView* view) : FWindow(window), FView(view) {}

    // The page takes the keyboard, unless the user has gone on to a control: called when the
    // window opens and again when the first page has arrived (the engine's input widget comes
    // with it), so that the first Tab reaches the first word.
    void GivePageTheKeyboard();
    // The window is activated and the page's word last used gets the focus back.
    void RestoreWordFocus();

  private:
    // The page's input widget gets the keyboard anew.
    void FocusPage();

    QWidget* FWindow;
    THtmlView* FView;
};

}  // namespace qv
