#include "installer/fltk_ui.h"
#include "installer/desktop_x11.h"
#include "installer/script_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace tavro::installer {

namespace {

// The faces the forms draw with: Times for Latin text, and a face that has Japanese for any text that holds
// more than ASCII (folder names, the setup description's texts) and for what the user types or picks.
struct Faces {
    Fl_Font latin = FL_TIMES;
    Fl_Font latinBold = FL_TIMES_BOLD;
    Fl_Font japanese = FL_TIMES;
    Fl_Font japaneseBold = FL_TIMES_BOLD;
};
Faces g_faces;

void FindFaces() {
    static std::string regular, bold;
    const std::string family = desktop::JapaneseFamily();
    if (family.empty()) {
        std::cerr << "gamesetup: no installed face draws Japanese (fontconfig knows none for lang=ja); "
                     "Japanese folder names show as boxes. Install a Japanese font such as "
                     "fonts-ipafont-mincho.\n";
        return;
    }
    // FLTK takes a face's style from the first character of its name.
    regular = " " + family;
    bold = "B" + family;
    g_faces.japanese = FL_FREE_FONT;
    g_faces.japaneseBold = static_cast<Fl_Font>(FL_FREE_FONT + 1);
    Fl::set_font(g_faces.japanese, regular.c_str());
    Fl::set_font(g_faces.japaneseBold, bold.c_str());
}

// The face for a text: the Japanese one as soon as it holds more than ASCII.
Fl_Font FaceFor(std::string_view text, bool bold = false) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return bold ? g_faces.latinBold : g_faces.latin;
    return bold ? g_faces.japaneseBold : g_faces.japanese;
}

// A label in its face, at the size given or smaller so that it fits its widget's width.
void SetLabel(Fl_Widget* widget, const std::string& text, int size, bool bold = false) {
    const Fl_Font face = FaceFor(text, bold);
    if (text != (widget->label() != nullptr ? widget->label() : "")) widget->copy_label(text.c_str());
    widget->labelfont(face);
    for (; size > 8; --size) {
        fl_font(face, size);
        if (fl_width(text.c_str()) <= widget->w() - 6) break;
    }
    widget->labelsize(size);
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The form's picture, 206×256 in 256 colours: the title's colours in bands, drawn from its top-left
// corner into a frame of 166×209, as the form shows it.
std::vector<uint8_t> MakePicture() {
    constexpr int w = 206, h = 256;
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The band is 0 to 7, so level runs from 96 to 236 and fits a byte. At x = 0, y = 0
            // the band is 0 and the pixel 48, 159, 96; at x = 205, y = 255 it is (28 + 42) % 8 =
            // 6, level 216, and the pixel 108, 39, 216.
            const int band = ((x + y) / 16 + (x * x + y * 3) / 997) % 8;
            const uint8_t level = static_cast<uint8_t>(96 + band * 20);
            uint8_t* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
            p[0] = static_cast<uint8_t>(level / 2);
            p[1] = static_cast<uint8_t>(255 - level);
            p[2] = level;
        }
    }
    return rgb;
}

bool WritePng(const std::string& file, int w, int h, const uint8_t* rgb) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back here with a non-zero value, which skips the block.
    // ok becomes true only after the last call that can jump, so after an error it still holds
    // false, and the clean-up below runs either way.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) png_write_row(png, rgb + static_cast<std::size_t>(y * w * 3));
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    std::fclose(out);
    return ok;
}

class FltkUi;

// The backdrop's title: a label with a line under its text.
class UnderlinedBox : public Fl_Box {
  public:
    using Fl_Box::Fl_Box;
    void draw() override {
        Fl_Box::draw();
        fl_font(labelfont(), labelsize());
        int w = 0, h = 0;
        measure_label(w, h);
        fl_color(labelcolor());
        // The label is centred vertically, so (box height + text height) / 2 is the text's lower
        // edge; taking off the descent gives the baseline, and 3 puts the line just under it. With
        // y 24, height 65, text height 47 and descent 10 that is 24 + 56 - 10 + 3 = 73.
        const int baseline = y() + (this->h() + h) / 2 - fl_descent() + 3;
        fl_line_style(FL_SOLID, 2);
        fl_line(x() + 2, baseline, x() + 2 + w, baseline);
        // The line style is global drawing state, so it is set back before other widgets draw.
        fl_line_style(0);
    }
};

// The main form's window: Esc does nothing on it, a click gives it the keyboard where no window manager
// does, and each repaint is noted for the report on how often the form repaints during a copy.
class FormWindow : public Fl_Double_Window {
  public:
    FormWindow(FltkUi& ui, int x, int y, int w, int h, const char* title)
        : Fl_Double_Window(x, y, w, h, title), ui_(ui) {}
    void draw() override;
    int handle(int event) override;

  private:
    FltkUi& ui_;
};

// The backdrop: it takes no input. A click on it (which FLTK answers by raising the window where no window
// manager keeps it below) puts it back under the forms and gives the keyboard back to them.
class BackdropWindow : public Fl_Double_Window {
  public:
    BackdropWindow(FltkUi& ui, int w, int h, const char* title)
        : Fl_Double_Window(0, 0, w, h, title), ui_(ui) {}
    int handle(int event) override;

  private:
    FltkUi& ui_;
};

// What a button's callback needs to find its way back: the front end, the form and the button's
// name. FLTK keeps just the raw pointer, so a ButtonRef must stay at its address as long as its
// button can be pressed.
struct ButtonRef {
    FltkUi* ui;
    TForm* form;
    std::string name;
};

class FltkUi : public UiPort {
  public:
    explicit FltkUi(Installer& app) : app_(app), picture_(MakePicture()) {}

    void Build();
    void Sync();
    int Run(const std::string& screenshotFile);

    void ShowModal(TForm& form) override;
    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                         MsgButtons buttons) override;
    void ProcessMessages() override {
        if (app_.installing() && !copying_) {
            copying_ = true;
            lastRepaintMs_ = SteadyMs();
        }
        Sync();
        Fl::check();
    }

    void MainClick(const std::string& control);
    void DialogClick(TForm& form, const std::string& button);
    void NoteRepaint();
    // The keyboard goes back to the topmost window still shown: the innermost open dialog, else the form.
    void Refocus();
    bool hasWindowManager() const { return hasWindowManager_; }
    int64_t LongestRepaintGapMs() const { return longestRepaintGapMs_; }

  private:
    struct Dialog {
        std::unique_ptr<Fl_Double_Window> window;
        Fl_Box* lines[3] = {nullptr, nullptr, nullptr};
        Fl_Box* dirLabel = nullptr;
        Fl_Choice* drives = nullptr;
        Fl_Hold_Browser* list = nullptr;
        std::vector<Fl_Button*> buttons;
        std::vector<std::unique_ptr<ButtonRef>> refs;
        int left = 10;  // where the text box starts, right of the picture
    };
    Dialog& DialogFor(TForm& form);
    void FillChooser(Dialog& d);
    // Sizes a message dialog or question so that its longest line fits beside its picture.
    void LayoutDialog(Dialog& d, TForm& form);
    void SyncDialog(Dialog& d, TForm& form);

    Installer& app_;
    std::vector<uint8_t> picture_;
    std::unique_ptr<BackdropWindow> backdrop_;
    std::unique_ptr<FormWindow> main_;
    std::unique_ptr<Fl_RGB_Image> image_;
    Fl_Box* titleBox_ = nullptr;
    Fl_Box* infoBox_ = nullptr;
    Fl_Group* panel5_ = nullptr;
    Fl_Progress* pbar_ = nullptr;
    Fl_Group* dirPanel_ = nullptr;
    Fl_Input* edit_ = nullptr;
    std::map<std::string, Fl_Button*> mainButtons_;
    std::vector<std::unique_ptr<ButtonRef>> mainRefs_;
    std::map<TForm*, Dialog> dialogs_;
    // The modal windows on screen, innermost last.
    std::vector<Fl_Window*> open_;
    std::string infoText_;
    std::string titleText_;
    bool hasWindowManager_ = false;
    bool copying_ = false;
    int64_t lastRepaintMs_ = 0;
    int64_t longestRepaintGapMs_ = 0;
};

void FormWindow::draw() {
    Fl_Double_Window::draw();
    ui_.NoteRepaint();
}

int FormWindow::handle(int event) {
    if (event == FL_PUSH && !ui_.hasWindowManager()) desktop::TakeFocus(*this);
    return Fl_Double_Window::handle(event);
}

int BackdropWindow::handle(int event) {
    switch (event) {
        case FL_PUSH:
        case FL_RELEASE:
        case FL_DRAG:
        case FL_MOUSEWHEEL:
        case FL_KEYDOWN:
        case FL_KEYUP:
        case FL_SHORTCUT:
            if (event == FL_PUSH || event == FL_RELEASE) {
                desktop::Lower(*this);
                ui_.Refocus();
            }
            return 1;
        default:
            return Fl_Double_Window::handle(event);
    }
}

void FltkUi::NoteRepaint() {
    if (!copying_) return;
    const int64_t now = SteadyMs();
    longestRepaintGapMs_ = std::max(longestRepaintGapMs_, now - lastRepaintMs_);
    lastRepaintMs_ = now;
    if (!app_.installing()) copying_ = false;
}

void FltkUi::Refocus() {
    Fl_Window* top = !open_.empty() ? open_.back() : main_.get();
    if (top != nullptr && top->shown()) desktop::TakeFocus(*top);
}

void OnMainButton(Fl_Widget*, void* data) {
    auto* ref = static_cast<ButtonRef*>(data);
    ref->ui->MainClick(ref->name);
}

void OnDialogButton(Fl_Widget*, void* data) {
    auto* ref = static_cast<ButtonRef*>(data);
    ref->ui->DialogClick(*ref->form, ref->name);
}

bool EscapePressed() {
    return Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape;
}

void FltkUi::MainClick(const std::string& control) {
    // The edit box's text is the model's before any handler reads it.
    if (edit_ != nullptr) app_.SetUpForm->edit = edit_->value();
    ClickMainControl(app_, control);
    Sync();
}

void FltkUi::DialogClick(TForm& form, const std::string& button) {
    app_.Click(form, button);
    Sync();
}

void FltkUi::Build() {
    hasWindowManager_ = desktop::HasWindowManager();
    FindFaces();
    const int sw = Fl::w(), sh = Fl::h();
    TBackForm& back = *app_.BackForm;
    backdrop_ = std::make_unique<BackdropWindow>(*this, sw, sh, back.caption.c_str());
    backdrop_->border(0);
    backdrop_->color(fl_rgb_color(128, 0, 255));
    auto* label = new UnderlinedBox(16, 24, 921, 65, back.label.c_str());
    label->labelfont(FL_TIMES_BOLD_ITALIC);
    label->labelsize(40);  // 30 points
    label->labelcolor(fl_rgb_color(0, 255, 255));
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    backdrop_->end();
    // The backdrop holds nothing that takes input, shows the hourglass and stays below the forms.
    backdrop_->cursor(FL_CURSOR_WAIT);
    backdrop_->show();
    desktop::SetRole(*backdrop_, desktop::Role::kBackdrop);
    Fl::check();

    TSetUpForm& f = *app_.SetUpForm;
    main_ = std::make_unique<FormWindow>(*this, (sw - 458) / 2, (sh - 280) / 2, 458, 350, f.caption.c_str());
    main_->border(0);
    main_->xclass("gamesetup");
    // The form has no title bar; what the task bar shows is the application's title.
    main_->label(app_.applicationTitle.c_str());
    main_->color(FL_LIGHT2);
    auto* panel1 = new Fl_Group(8, 8, 166, 209);
    panel1->box(FL_DOWN_FRAME);
    image_ = std::make_unique<Fl_RGB_Image>(picture_.data(), 206, 256, 3);
    auto* imageBox = new Fl_Box(10, 10, 162, 205);
    imageBox->image(image_.get());
    imageBox->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_CLIP);
    panel1->end();
    panel1->clip_children(1);

    titleBox_ = new Fl_Box(178, 8, 247, 49);
    titleBox_->box(FL_BORDER_BOX);
    titleBox_->labelfont(g_faces.latinBold);
    titleBox_->labelsize(12);
    titleBox_->color(FL_LIGHT2);
    titleBox_->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER | FL_ALIGN_CLIP);

    auto* panel4 = new Fl_Box(184, 60, 185, 137);
    panel4->box(FL_DOWN_BOX);
    panel4->color(fl_rgb_color(192, 192, 192));
    infoBox_ = new Fl_Box(188, 62, 177, 133);
    infoBox_->labelfont(g_faces.latin);
    infoBox_->labelsize(10);
    infoBox_->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_CLIP);

    panel5_ = new Fl_Group(184, 202, 265, 17);
    panel5_->box(FL_DOWN_FRAME);
    pbar_ = new Fl_Progress(186, 204, 261, 13);
    pbar_->selection_color(fl_rgb_color(0, 0, 128));
    panel5_->end();

    const std::pair<const char*, int> buttons[] = {
        {"instBut", 104}, {"Back", 128}, {"Next", 152}, {"Cancel", 176}};
    for (const auto& [name, y] : buttons) {
        auto* b = new Fl_Button(376, y, 73, 20);
        mainRefs_.push_back(std::make_unique<ButtonRef>(ButtonRef{this, &f, name}));
        b->callback(OnMainButton, mainRefs_.back().get());
        mainButtons_[name] = b;
    }

    dirPanel_ = new Fl_Group(0, 235 + 61, 458, 54);
    dirPanel_->box(FL_UP_BOX);
    auto* label1 = new Fl_Box(8, 296 + 2, 300, 14);
    SetLabel(label1, f.label1, 13);
    label1->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    edit_ = new Fl_Input(16, 296 + 17, 265, 21);
    // What is typed may be Japanese at any point, so the box draws in the face that has it.
    edit_->textfont(g_faces.japanese);
    edit_->textsize(13);
    auto* showButton = new Fl_Button(285, 296 + 17, 45, 20);
    auto* okButton = new Fl_Button(376, 296 + 9, 73, 20);
    for (auto [name, b] :
         {std::pair<const char*, Fl_Button*>{"ShowButton", showButton}, {"OKButton", okButton}}) {
        mainRefs_.push_back(std::make_unique<ButtonRef>(ButtonRef{this, &f, name}));
        b->callback(OnMainButton, mainRefs_.back().get());
        mainButtons_[name] = b;
    }
    dirPanel_->end();
    main_->end();
    // Closing the main form the way the desktop offers is "Exit"; Esc does nothing on it.
    main_->callback(
        [](Fl_Widget*, void* data) {
            if (!EscapePressed()) static_cast<FltkUi*>(data)->MainClick("Cancel");
        },
        this);
    Sync();
    main_->show();
    desktop::SetRole(*main_, desktop::Role::kMainForm);
    desktop::TakeFocus(*main_);
}

void FltkUi::SyncDialog(Dialog& d, TForm& form) {
    for (int i = 0; i < 3; ++i) {
        if (d.lines[i] != nullptr) SetLabel(d.lines[i], form.lines[static_cast<std::size_t>(i)], 13);
    }
    // While the copy runs, no button of a dialog can start a second one.
    for (std::size_t i = 0; i < d.buttons.size() && i < form.buttons.size(); ++i) {
        if (form.buttons[i].enabled && !app_.installing()) {
            d.buttons[i]->activate();
        } else {
            d.buttons[i]->deactivate();
        }
    }
}

void FltkUi::Sync() {
    if (!main_) return;
    // A dialog that stays on screen while its handler works ("Install...") shows its lines as they are.
    for (auto& [form, dialog] : dialogs_) {
        if (dialog.window && dialog.window->shown()) SyncDialog(dialog, *form);
    }
    TSetUpForm& f = *app_.SetUpForm;
    const std::string title = f.title[0] + "\n" + f.title[1] + "\n" + f.title[2];
    if (title != titleText_) {
        titleText_ = title;
        titleBox_->label(titleText_.c_str());
        titleBox_->labelfont(FaceFor(titleText_, true));
    }
    std::string info;
    for (const std::string& paragraph : f.memo1) info += paragraph + "\n";
    if (info != infoText_) {
        infoText_ = info;
        infoBox_->label(infoText_.c_str());
        infoBox_->labelfont(FaceFor(infoText_));
    }
    const std::pair<const char*, const Button*> buttons[] = {
        {"instBut", &f.instBut},       {"Back", &f.Back},        {"Next", &f.Next}, {"Cancel", &f.Cancel},
        {"ShowButton", &f.ShowButton}, {"OKButton", &f.OKButton}};
    for (const auto& [name, model] : buttons) {
        Fl_Button* b = mainButtons_[name];
        SetLabel(b, model->caption, 13);
        if (model->enabled) {
            b->activate();
        } else {
            b->deactivate();
        }
    }
    if (f.edit != edit_->value()) edit_->value(f.edit.c_str());
    if (f.dirPanelVisible) {
        dirPanel_->show();
    } else {
        dirPanel_->hide();
    }
    if (f.panel5Visible) {
        panel5_->show();
    } else {
        panel5_->hide();
    }
    pbar_->minimum(0);
    pbar_->maximum(static_cast<float>(std::max(1, f.pbarMax)));
    const double position = f.pbarPosition + f.pbarFraction;
    pbar_->value(static_cast<float>(std::min(position, static_cast<double>(std::max(1, f.pbarMax)))));
    // The directory panel sits below the form's first 280 pixels, shown when the form grows.
    dirPanel_->position(0, f.height - 54);
    if (main_->h() != f.height) main_->resize(main_->x(), main_->y(), 458, f.height);
    main_->redraw();
}

void FltkUi::FillChooser(Dialog& d) {
    TShowDir& chooser = *app_.ShowDir;
    SetLabel(d.dirLabel, chooser.directory, 12);
    d.list->clear();
    d.list->add("..");
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(HostPath(chooser.directory), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code e2;
        if (it->is_directory(e2) && it->path().filename().string()[0] != '.') {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) d.list->add(n.c_str());
}

FltkUi::Dialog& FltkUi::DialogFor(TForm& form) {
    Dialog& d = dialogs_[&form];
    if (d.window) return d;
    const bool chooser = &form == app_.ShowDir.get();
    const int w = chooser ? 247 : std::max(form.width, 222);
    const int h = chooser ? 192 : std::max(form.height, 90);
    d.window = std::make_unique<Fl_Double_Window>(w, h, form.caption.c_str());
    d.window->set_modal();
    if (chooser) {
        d.dirLabel = new Fl_Box(6, 4, 233, 16);
        d.dirLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        d.list = new Fl_Hold_Browser(6, 22, 150, 136);
        // Folder names may be Japanese.
        d.list->textfont(g_faces.japanese);
        d.list->textsize(13);
        d.list->callback(
            [](Fl_Widget* wdg, void* data) {
                auto* ui = static_cast<FltkUi*>(data);
                auto* list = static_cast<Fl_Hold_Browser*>(wdg);
                if (Fl::event_clicks() == 0 || list->value() == 0) return;
                TShowDir& chooser = *ui->app_.ShowDir;
                const std::string picked = list->text(list->value());
                fs::path dir = HostPath(chooser.directory);
                dir = picked == ".." ? dir.parent_path().parent_path() : dir / picked;
                chooser.directory = AddDirSeparator(DropDirSeparator(dir.lexically_normal().string()));
                if (chooser.directory.empty()) chooser.directory.assign(1, '/');
                ui->FillChooser(ui->dialogs_[&chooser]);
            },
            this);
        d.drives = new Fl_Choice(6, 162, 150, 22);
        d.drives->add("/");
        d.drives->value(0);
    } else {
        // The message dialogs and the question show a picture of their kind at the left.
        const bool pictured = form.name == "InfoDlg" || form.name == "ErrorDlg" || form.name == "WarDlg" ||
                              form.name == "InfoDlg2";
        d.left = pictured ? 46 : 10;
        if (pictured) {
            const char* mark = form.name == "ErrorDlg"   ? "X"
                               : form.name == "WarDlg"   ? "!"
                               : form.name == "InfoDlg2" ? "?"
                                                         : "i";
            auto* icon = new Fl_Box(8, 10, 30, 30, mark);
            icon->box(FL_OVAL_BOX);
            icon->labelfont(FL_TIMES_BOLD);
            icon->labelsize(20);
            icon->labelcolor(FL_WHITE);
            icon->color(form.name == "ErrorDlg" ? FL_RED : form.name == "WarDlg" ? FL_DARK_YELLOW : FL_BLUE);
        }
        for (int i = 0; i < 3; ++i) d.lines[i] = new Fl_Box(d.left, 8 + i * 16, w - d.left - 10, 16);
    }
    int x = chooser ? 166 : (w - static_cast<int>(form.buttons.size()) * 80) / 2;
    int y = chooser ? 30 : h - 30;
    for (Button& b : form.buttons) {
        Fl_Button* button = b.isDefault ? new Fl_Return_Button(x, y, 73, 22) : new Fl_Button(x, y, 73, 22);
        button->copy_label(b.caption.c_str());
        d.refs.push_back(std::make_unique<ButtonRef>(ButtonRef{this, &form, b.name}));
        button->callback(OnDialogButton, d.refs.back().get());
        if (b.isCancel) button->shortcut(FL_Escape);
        d.buttons.push_back(button);
        if (chooser) {
            y += 28;
        } else {
            x += 80;
        }
    }
    d.window->end();
    // Esc presses the cancel button where there is one; the window's close box presses it too, else the
    // default button.
    d.window->callback(
        [](Fl_Widget*, void* data) {
            auto* ref = static_cast<ButtonRef*>(data);
            Button* b = ref->form->CancelButton();
            if (b == nullptr && !EscapePressed()) b = ref->form->DefaultButton();
            if (b != nullptr) ref->ui->DialogClick(*ref->form, b->name);
        },
        d.refs.front().get());
    return d;
}

void FltkUi::LayoutDialog(Dialog& d, TForm& form) {
    if (d.lines[0] == nullptr) return;
    int text = 0;
    for (const std::string& line : form.lines) {
        fl_font(FaceFor(line), 13);
        text = std::max(text, static_cast<int>(fl_width(line.c_str())) + 1);
    }
    const int buttonsWidth = static_cast<int>(d.buttons.size()) * 80;
    // The caption too fits the title bar beside the window manager's buttons (a bold sans there).
    fl_font(FL_HELVETICA_BOLD, 14);
    const int caption = static_cast<int>(fl_width(form.caption.c_str())) + 110;
    const int w = std::min(
        Fl::w(), std::max({std::max(form.width, 222), d.left + text + 12, buttonsWidth + 10, caption}));
    const int h = d.window->h();
    d.window->size(w, h);
    for (Fl_Box* line : d.lines) line->resize(d.left, line->y(), w - d.left - 10, line->h());
    int x = (w - buttonsWidth) / 2 + 3;
    for (Fl_Button* button : d.buttons) {
        button->position(x, h - 30);
        x += 80;
    }
}

void FltkUi::ShowModal(TForm& form) {
    // The form shows what the handler changed before the dialog comes up over it.
    Sync();
    Dialog& d = DialogFor(form);
    d.window->copy_label(form.caption.c_str());
    if (d.list != nullptr) FillChooser(d);
    LayoutDialog(d, form);
    SyncDialog(d, form);
    d.window->position((Fl::w() - d.window->w()) / 2, (Fl::h() - d.window->h()) / 2);
    d.window->show();
    open_.push_back(d.window.get());
    desktop::TakeFocus(*d.window);
    while (!form.closeRequested && !app_.terminated() && d.window->shown()) {
        Fl::wait(0.1);
        SyncDialog(d, form);
    }
    d.window->hide();
    open_.pop_back();
    form.closeRequested = false;
    Fl::check();
    Refocus();
}

// A standard message box: the text beside the picture of its kind, OK or Yes and No (Yes the default).
MsgAnswer FltkUi::MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                             MsgButtons buttons) {
    struct Box {
        MsgAnswer answer = MsgAnswer::kOk;
        bool answered = false;
        bool yesNo = false;
    } box;
    box.yesNo = buttons == MsgButtons::kYesNo;
    const Fl_Font face = FaceFor(text);
    fl_font(face, 13);
    int textW = std::min(480, Fl::w() - 100), textH = 0;
    fl_measure(text.c_str(), textW, textH, 0);
    const int left = icon == MsgIcon::kError ? 56 : 16;
    const int buttonsWidth = box.yesNo ? 2 * 73 + 8 : 73;
    const int w = std::max({left + textW + 18, buttonsWidth + 32, 200});
    const int textBoxH = std::max(textH, icon == MsgIcon::kError ? 32 : 16);
    const int h = 16 + textBoxH + 16 + 22 + 12;
    Fl_Double_Window window((Fl::w() - w) / 2, (Fl::h() - h) / 2, w, h, caption.c_str());
    window.set_modal();
    if (icon == MsgIcon::kError) {
        auto* picture = new Fl_Box(14, 16, 32, 32, "X");
        picture->box(FL_OVAL_BOX);
        picture->color(FL_RED);
        picture->labelcolor(FL_WHITE);
        picture->labelfont(FL_HELVETICA_BOLD);
        picture->labelsize(20);
    }
    auto* message = new Fl_Box(left, 16, w - left - 16, textBoxH, text.c_str());
    message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    message->labelfont(face);
    message->labelsize(13);
    const auto press = [](Fl_Widget* button, void* data) {
        auto* b = static_cast<Box*>(data);
        const std::string which = button->label();
        b->answer = which == "Yes" ? MsgAnswer::kYes : which == "No" ? MsgAnswer::kNo : MsgAnswer::kOk;
        b->answered = true;
    };
    int x = (w - buttonsWidth) / 2;
    auto* first = new Fl_Return_Button(x, h - 34, 73, 22, box.yesNo ? "Yes" : "OK");
    first->callback(press, &box);
    if (box.yesNo) {
        auto* no = new Fl_Button(x + 81, h - 34, 73, 22, "No");
        no->callback(press, &box);
    }
    window.end();
    // Esc closes an OK box; a Yes/No box is answered by its buttons, its close box meaning No.
    window.callback(
        [](Fl_Widget*, void* data) {
            auto* b = static_cast<Box*>(data);
            if (b->yesNo && EscapePressed()) return;
            b->answer = b->yesNo ? MsgAnswer::kNo : MsgAnswer::kOk;
            b->answered = true;
        },
        &box);
    window.show();
    open_.push_back(&window);
    desktop::TakeFocus(window);
    while (!box.answered && window.shown()) Fl::wait(0.1);
    window.hide();
    open_.pop_back();
    Fl::check();
    Refocus();
    return box.answer;
}

int FltkUi::Run(const std::string& screenshotFile) {
    Build();
    if (!screenshotFile.empty()) {
        // Let the window manager (if any) and the server settle, then read the form's own pixels.
        for (int i = 0; i < 20; ++i) Fl::wait(0.05);
        main_->make_current();
        std::vector<uint8_t> rgb(static_cast<std::size_t>(main_->w() * main_->h() * 3));
        main_->flush();
        fl_read_image(rgb.data(), 0, 0, main_->w(), main_->h());
        return WritePng(screenshotFile, main_->w(), main_->h(), rgb.data()) ? 0 : 1;
    }
    while (!app_.terminated() && main_->shown()) Fl::wait(0.1);
    main_->hide();
    backdrop_->hide();
    if (const char* report = std::getenv("TAVRO_REPORT_REPAINTS"); report != nullptr && report[0] == '1') {
        std::cerr << "longest gap between repaints of the form during the copy: " << LongestRepaintGapMs()
                  << " ms\n";
    }
    return 0;
}

}  // namespace

int RunFltk(Installer& app, const std::string& screenshotFile) {
    if (const std::string problem = desktop::OpenDisplay(); !problem.empty()) {
        std::cerr << "gamesetup: " << problem
                  << "; it needs a desktop, or --headless --script FILE runs it without one\n";
        return 1;
    }
    Fl::visual(FL_RGB);
    FltkUi ui(app);
    app.Start(ui);
    return ui.Run(screenshotFile);
}

}  // namespace tavro::installer
