/*
 * Shows the installer's forms as FLTK windows and turns clicks into calls on the form model. The
 * model holds the state: Build makes the backdrop and the main window once, and Sync copies the
 * model's texts, button states and progress into the widgets after a click or when a working
 * handler calls ProcessMessages. Dialogs are built on first use, kept, and run by ShowModal in an
 * event loop of their own, nested in the handler that opened them. RunFltk starts the installer
 * with this port and then either loops until the program ends or writes one picture of the main
 * form.
 */
#include "installer/fltk_ui.h"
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
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace tavro::installer {

namespace {

constexpr Fl_Font kTimes = FL_TIMES;
constexpr Fl_Font kTimesBold = FL_TIMES_BOLD;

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
    // Sync comes first so that the check paints the model's current state. Fl::check also delivers
    // waiting input, so callbacks can run inside the handler that called this.
    void ProcessMessages() override {
        Sync();
        Fl::check();
    }

    void MainClick(const std::string& control);
    void DialogClick(TForm& form, const std::string& button);

  private:
    // The widgets of one form. The window owns them, and the raw pointers are just for updating:
    // lines is set for the message-style dialogs, dirLabel, drives and list for the directory
    // chooser, and the others stay null, which the code tests before use.
    struct Dialog {
        std::unique_ptr<Fl_Double_Window> window;
        Fl_Box* lines[3] = {nullptr, nullptr, nullptr};
        Fl_Box* dirLabel = nullptr;
        Fl_Choice* drives = nullptr;
        Fl_Hold_Browser* list = nullptr;
        std::vector<std::unique_ptr<ButtonRef>> refs;
    };
    Dialog& DialogFor(TForm& form);
    void FillChooser(Dialog& d);

    Installer& app_;
    std::vector<uint8_t> picture_;
    std::unique_ptr<Fl_Double_Window> backdrop_;
    std::unique_ptr<Fl_Double_Window> main_;
    std::unique_ptr<Fl_RGB_Image> image_;
    Fl_Box* titleBox_ = nullptr;
    Fl_Box* infoBox_ = nullptr;
    Fl_Group* panel5_ = nullptr;
    Fl_Progress* pbar_ = nullptr;
    Fl_Group* dirPanel_ = nullptr;
    Fl_Input* edit_ = nullptr;
    std::map<std::string, Fl_Button*> mainButtons_;
    std::vector<std::unique_ptr<ButtonRef>> mainRefs_;
    // Keyed by the form's address, which works because forms live as long as the installer. A map
    // also keeps references to a Dialog valid when a nested dialog adds its own entry.
    std::map<TForm*, Dialog> dialogs_;
    std::string infoText_;
    std::string titleText_;
};

void OnMainButton(Fl_Widget*, void* data) {
    auto* ref = static_cast<ButtonRef*>(data);
    ref->ui->MainClick(ref->name);
}

void OnDialogButton(Fl_Widget*, void* data) {
    auto* ref = static_cast<ButtonRef*>(data);
    ref->ui->DialogClick(*ref->form, ref->name);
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
    const int sw = Fl::w(), sh = Fl::h();
    TBackForm& back = *app_.BackForm;
    // FLTK stores the pointer of a label given this way, not a copy. The caption, label,
    // applicationTitle and label1 strings used in Build must therefore stay unchanged while the
    // windows exist; texts that change go through copy_label or a member string.
    backdrop_ = std::make_unique<Fl_Double_Window>(0, 0, sw, sh, back.caption.c_str());
    backdrop_->border(0);
    backdrop_->color(fl_rgb_color(128, 0, 255));
    auto* label = new UnderlinedBox(16, 24, 921, 65, back.label.c_str());
    label->labelfont(FL_TIMES_BOLD_ITALIC);
    label->labelsize(40);  // 30 points
    label->labelcolor(fl_rgb_color(0, 255, 255));
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    // Closes the group that new widgets join. Without it the main window made below would become a
    // child of the backdrop instead of a window of its own.
    backdrop_->end();
    // The backdrop takes no input (it holds nothing that could) and shows the hourglass.
    backdrop_->cursor(FL_CURSOR_WAIT);
    backdrop_->show();
    Fl::check();

    TSetUpForm& f = *app_.SetUpForm;
    // Centred for the usual height of 280 but made 350 high, so that the directory panel at 296 to
    // 350 fits in. On a 1920 by 1080 screen the corner is at 731, 400.
    main_ = std::make_unique<Fl_Double_Window>((sw - 458) / 2, (sh - 280) / 2, 458, 350, f.caption.c_str());
    main_->border(0);
    main_->xclass("gamesetup");
    // The form has no title bar; what the task bar shows is the application's title.
    main_->label(app_.applicationTitle.c_str());
    main_->color(FL_LIGHT2);
    auto* panel1 = new Fl_Group(8, 8, 166, 209);
    panel1->box(FL_DOWN_FRAME);
    // The image refers to the pixels without copying them, so picture_ must not be resized or
    // freed while the image is in use.
    image_ = std::make_unique<Fl_RGB_Image>(picture_.data(), 206, 256, 3);
    auto* imageBox = new Fl_Box(10, 10, 162, 205);
    imageBox->image(image_.get());
    imageBox->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_CLIP);
    panel1->end();
    panel1->clip_children(1);

    titleBox_ = new Fl_Box(178, 8, 247, 49);
    titleBox_->box(FL_BORDER_BOX);
    titleBox_->labelfont(kTimesBold);
    titleBox_->labelsize(12);
    titleBox_->color(FL_LIGHT2);
    titleBox_->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER | FL_ALIGN_CLIP);

    auto* panel4 = new Fl_Box(184, 60, 185, 137);
    panel4->box(FL_DOWN_BOX);
    panel4->color(fl_rgb_color(192, 192, 192));
    infoBox_ = new Fl_Box(188, 62, 177, 133);
    infoBox_->labelfont(kTimes);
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
        b->labelfont(kTimes);
        b->labelsize(13);
        // Each ref is allocated on its own: the callback keeps its address, and growing the vector
        // moves the pointers but not the refs.
        mainRefs_.push_back(std::make_unique<ButtonRef>(ButtonRef{this, &f, name}));
        b->callback(OnMainButton, mainRefs_.back().get());
        mainButtons_[name] = b;
    }

    dirPanel_ = new Fl_Group(0, 235 + 61, 458, 54);
    dirPanel_->box(FL_UP_BOX);
    auto* label1 = new Fl_Box(8, 296 + 2, 300, 14, f.label1.c_str());
    label1->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    label1->labelfont(kTimes);
    label1->labelsize(13);
    edit_ = new Fl_Input(16, 296 + 17, 265, 21);
    edit_->textfont(kTimes);
    auto* showButton = new Fl_Button(285, 296 + 17, 45, 20);
    auto* okButton = new Fl_Button(376, 296 + 9, 73, 20);
    for (auto [name, b] :
         {std::pair<const char*, Fl_Button*>{"ShowButton", showButton}, {"OKButton", okButton}}) {
        b->labelfont(kTimes);
        b->labelsize(13);
        mainRefs_.push_back(std::make_unique<ButtonRef>(ButtonRef{this, &f, name}));
        b->callback(OnMainButton, mainRefs_.back().get());
        mainButtons_[name] = b;
    }
    dirPanel_->end();
    main_->end();
    // Closing the main form any way the desktop offers is "Exit".
    main_->callback([](Fl_Widget*, void* data) { static_cast<FltkUi*>(data)->MainClick("Cancel"); }, this);
    // Fills in the title, text and button captions, which Build leaves empty, and sets the form's
    // real height before the window is first shown.
    Sync();
    main_->show();
}

void FltkUi::Sync() {
    // RunFltk calls Start before Build, so a request to process messages may come while there are
    // no widgets to update yet.
    if (!main_) return;
    // A dialog that stays on screen while its handler works ("Install...") shows its lines as they are.
    for (auto& [form, dialog] : dialogs_) {
        if (!dialog.window || !dialog.window->shown()) continue;
        for (int i = 0; i < 3; ++i) {
            const std::string& line = form->lines[static_cast<std::size_t>(i)];
            if (dialog.lines[i] != nullptr &&
                line != (dialog.lines[i]->label() ? dialog.lines[i]->label() : "")) {
                dialog.lines[i]->copy_label(line.c_str());
            }
        }
    }
    TSetUpForm& f = *app_.SetUpForm;
    const std::string title = f.title[0] + "\n" + f.title[1] + "\n" + f.title[2];
    // The label points into titleText_, so the text is kept in a member and the label set again
    // whenever the string is replaced. The paragraphs below work the same way with infoText_.
    if (title != titleText_) {
        titleText_ = title;
        titleBox_->label(titleText_.c_str());
    }
    std::string info;
    for (const std::string& paragraph : f.memo1) info += paragraph + "\n";
    if (info != infoText_) {
        infoText_ = info;
        infoBox_->label(infoText_.c_str());
    }
    const std::pair<const char*, const Button*> buttons[] = {
        {"instBut", &f.instBut},       {"Back", &f.Back},        {"Next", &f.Next}, {"Cancel", &f.Cancel},
        {"ShowButton", &f.ShowButton}, {"OKButton", &f.OKButton}};
    for (const auto& [name, model] : buttons) {
        // Build must have made a button under each of these six names; an unknown name would
        // insert a null pointer here, and the next line would use it.
        Fl_Button* b = mainButtons_[name];
        if (model->caption != (b->label() ? b->label() : "")) b->copy_label(model->caption.c_str());
        if (model->enabled) {
            b->activate();
        } else {
            b->deactivate();
        }
    }
    // The model wins over the box, so typed text lasts only because MainClick copies it to the
    // model first. Setting it just on a difference leaves the cursor alone otherwise.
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
    // A setup without entries has a maximum of 0; 1 keeps the bar's range from being empty. With
    // 10 entries, 3 done and half of the fourth copied, the value is 3.5 of 10.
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
    d.dirLabel->copy_label(chooser.directory.c_str());
    d.list->clear();
    d.list->add("..");
    std::error_code ec;
    std::vector<std::string> names;
    // Errors go to ec instead of being thrown: a directory that cannot be read ends the loop at
    // once and leaves just the entry for the parent. Names starting with a dot are left out, and
    // the rest are gathered first so that they can be sorted.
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
    // Built once per form. Size, button captions and button order are therefore fixed at the first
    // showing, while ShowModal renews the caption and the lines each time.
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
        d.list->callback(
            [](Fl_Widget* wdg, void* data) {
                auto* ui = static_cast<FltkUi*>(data);
                auto* list = static_cast<Fl_Hold_Browser*>(wdg);
                // A single click just selects; a double click opens. An empty selection has the
                // value 0, as browser lines count from 1.
                if (Fl::event_clicks() == 0 || list->value() == 0) return;
                TShowDir& chooser = *ui->app_.ShowDir;
                const std::string picked = list->text(list->value());
                fs::path dir = HostPath(chooser.directory);
                // The directory ends with a separator, so the first parent_path only drops that
                // and the second goes up: "/a/b/" becomes "/a/b", then "/a".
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
        const int left = form.name == "InfoDlg" || form.name == "ErrorDlg" || form.name == "WarDlg" ||
                                 form.name == "InfoDlg2"
                             ? 46
                             : 10;
        if (left > 10) {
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
        for (int i = 0; i < 3; ++i) {
            d.lines[i] = new Fl_Box(left, 8 + i * 16, w - left - 10, 16);
            d.lines[i]->labelfont(kTimes);
            d.lines[i]->labelsize(13);
        }
    }
    // The chooser stacks its buttons in a column at the right; other dialogs centre them in a row,
    // 80 pixels for each. Two buttons in a width of 250 start at (250 - 160) / 2 = 45 and 125.
    int x = chooser ? 166 : (w - static_cast<int>(form.buttons.size()) * 80) / 2;
    int y = chooser ? 30 : h - 30;
    for (Button& b : form.buttons) {
        Fl_Button* button = b.isDefault ? new Fl_Return_Button(x, y, 73, 22) : new Fl_Button(x, y, 73, 22);
        button->copy_label(b.caption.c_str());
        d.refs.push_back(std::make_unique<ButtonRef>(ButtonRef{this, &form, b.name}));
        button->callback(OnDialogButton, d.refs.back().get());
        if (b.isCancel) button->shortcut(FL_Escape);
        if (chooser) {
            y += 28;
        } else {
            x += 80;
        }
    }
    d.window->end();
    // Esc and the window's close box press the cancel button where there is one, else the default one.
    d.window->callback(
        [](Fl_Widget*, void* data) {
            // The first button's ref is passed just for its ui and form; its name is not used. A
            // form shown as a dialog must therefore have at least one button.
            auto* ref = static_cast<ButtonRef*>(data);
            Button* b = ref->form->CancelButton() ? ref->form->CancelButton() : ref->form->DefaultButton();
            if (b != nullptr) ref->ui->DialogClick(*ref->form, b->name);
        },
        d.refs.front().get());
    return d;
}

// Returns when the form asks to close, the program ends or the window is hidden. The window is
// brought up to date from the form before it appears, since it may be left over from an earlier
// showing.
void FltkUi::ShowModal(TForm& form) {
    Dialog& d = DialogFor(form);
    d.window->copy_label(form.caption.c_str());
    if (d.list != nullptr) FillChooser(d);
    for (int i = 0; i < 3; ++i) {
        if (d.lines[i] != nullptr) d.lines[i]->copy_label(form.lines[static_cast<std::size_t>(i)].c_str());
    }
    d.window->position((Fl::w() - d.window->w()) / 2, (Fl::h() - d.window->h()) / 2);
    d.window->show();
    // Button handlers run inside Fl::wait, and one that opens another dialog nests a second loop
    // there. A close request is thus seen only after the handler has returned. The lines are
    // copied each round because handlers may change them.
    while (!form.closeRequested && !app_.terminated() && d.window->shown()) {
        Fl::wait(0.1);
        for (int i = 0; i < 3; ++i) {
            if (d.lines[i] != nullptr)
                d.lines[i]->copy_label(form.lines[static_cast<std::size_t>(i)].c_str());
        }
    }
    d.window->hide();
    // The form is reused, so a request left standing would end its next showing at once.
    form.closeRequested = false;
    Fl::check();
}

MsgAnswer FltkUi::MessageBox(const std::string& text, const std::string& caption, MsgIcon,
                             MsgButtons buttons) {
    // The text is passed as an argument to "%s" below, never as the format, because file names in
    // it may contain percent signs.
    fl_message_title(caption.c_str());
    if (buttons == MsgButtons::kYesNo) {
        return fl_choice("%s", "Yes", "No", nullptr, text.c_str()) == 0 ? MsgAnswer::kYes : MsgAnswer::kNo;
    }
    fl_message("%s", text.c_str());
    return MsgAnswer::kOk;
}

int FltkUi::Run(const std::string& screenshotFile) {
    Build();
    if (!screenshotFile.empty()) {
        // Let the window manager (if any) and the server settle, then read the form's own pixels.
        for (int i = 0; i < 20; ++i) Fl::wait(0.05);
        main_->make_current();
        // Three bytes a pixel with no padding between rows, the layout that WritePng reads.
        std::vector<uint8_t> rgb(static_cast<std::size_t>(main_->w() * main_->h() * 3));
        main_->flush();
        fl_read_image(rgb.data(), 0, 0, main_->w(), main_->h());
        return WritePng(screenshotFile, main_->w(), main_->h(), rgb.data()) ? 0 : 1;
    }
    while (!app_.terminated() && main_->shown()) Fl::wait(0.1);
    main_->hide();
    backdrop_->hide();
    return 0;
}

}  // namespace

int RunFltk(Installer& app, const std::string& screenshotFile) {
    Fl::visual(FL_RGB);
    FltkUi ui(app);
    app.Start(ui);
    return ui.Run(screenshotFile);
}

}  // namespace tavro::installer
