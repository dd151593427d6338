/*
 * Shows a row of tabs above a framed page area and decides which of the controls placed on it are
 * visible. The captions come from one CR-separated string that is split again whenever they are
 * needed. The chosen tab lives in value_ and changes either through the bar's currentChanged
 * signal when the user clicks or through SetValue; both paths call UpdatePages and raise Change.
 * Child controls register through AdoptChild, which reparents their widgets, and UpdatePages sets
 * each child's PanelShown from its TabPanelIndex.
 */
#include "TabPanel.h"

#include <QFrame>
#include <QTabBar>
#include <QWidget>
#include <algorithm>

#include "GuiPrivate.h"
#include "UnhandledException.h"

namespace fw {

namespace {
// Splits at every CR and keeps empty pieces: "A\rB" gives two captions, "A\r" gives "A" and "",
// and an empty definition gives none.
std::vector<String> SplitCaptions(const String& def) {
    std::vector<String> out;
    if (def.empty()) return out;
    String cur;
    for (char c : def) {
        if (c == '\r') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// The bar of a panel widget made by TabPanel::CreateWidget.
QTabBar* TabBarOf(QWidget* panel) {
    // Only direct children are searched, so a tab bar inside a child control's widget is not taken
    // for the panel's own.
    return panel ? panel->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
}  // namespace

WidgetHandle TabPanel::CreateWidget(WidgetHandle parent) {
    auto* panel = new QWidget(parent);
    auto* page = new QFrame(panel);
    page->setObjectName("page");
    page->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QTabBar(panel);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    QObject::connect(bar, &QTabBar::currentChanged, [this](int i) {
        // A negative index, as when the bar is emptied, and the index already held raise no
        // Change.
        if (i < 0 || i == value_) return;
        value_ = i;
        UpdatePages();
        Guard([this] { Event_Change(); });
    });
    return panel;
}

TabPanel::~TabPanel() {
    // The bar dies with the widget in ~RectControl, when this part of the
    // object is already gone: its handlers must not reach back into it.
    if (QTabBar* bar = TabBarOf(Widget())) QObject::disconnect(bar, &QTabBar::currentChanged, nullptr, nullptr);
}

void TabPanel::UpdateWidget() {
    QWidget* panel = Widget();
    QTabBar* bar = TabBarOf(panel);
    if (!bar || !panel) return;
    std::vector<String> caps = SplitCaptions(tabDefinition_);
    // Signals stay blocked while tabs are removed, renamed, added and reselected, so a rebuild
    // neither changes value_ nor raises Change.
    QSignalBlocker block(bar);
    while (bar->count() > static_cast<int>(caps.size())) bar->removeTab(bar->count() - 1);
    for (size_t i = 0; i < caps.size(); ++i) {
        if (static_cast<int>(i) < bar->count()) bar->setTabText(int(i), ToQt(caps[i]));
        else bar->addTab(ToQt(caps[i]));
    }
    QFont f = panel->font();
    // Applies only to a font sized in pixels, which is raised to at least 8; a font sized in
    // points passes unchanged.
    if (smallTabs_ && f.pixelSize() > 0) f.setPixelSize(std::max(8, f.pixelSize()));
    bar->setFont(f);
    // An out-of-range value_ leaves the bar's current tab as it is, while value_ itself is kept.
    if (value_ >= 0 && value_ < bar->count()) bar->setCurrentIndex(value_);
    int barH = bar->sizeHint().height();
    bar->setGeometry(0, 0, std::max(Width(), 0), barH);
    if (auto* page = panel->findChild<QFrame*>("page", Qt::FindDirectChildrenOnly))
        page->setGeometry(0, barH - 1, std::max(Width(), 0), std::max(Height() - barH + 1, 0));
    bar->raise();
    UpdatePages();
}

Int32 TabPanel::TabCount() const { return static_cast<Int32>(SplitCaptions(tabDefinition_).size()); }

String TabPanel::TabCaption(Int32 i) const {
    auto caps = SplitCaptions(tabDefinition_);
    return (i >= 0 && i < Int32(caps.size())) ? caps[size_t(i)] : String();
}

void TabPanel::SetTabDefinition(const String& def) { tabDefinition_ = def; UpdateWidget(); }

void TabPanel::SetValue(Int32 v) {
    // Setting the held value raises nothing; otherwise Change is raised even while there is no
    // widget.
    if (v == value_) return;
    value_ = v;
    if (QTabBar* bar = TabBarOf(Widget())) {
        QSignalBlocker block(bar);
        bar->setCurrentIndex(v);
    }
    UpdatePages();
    Guard([this] { Event_Change(); });
}

void TabPanel::SetSmallTabs(bool v) { smallTabs_ = v; UpdateWidget(); }

void TabPanel::AdoptChild(RectControl* child) {
    // A child is listed only once, however often it is adopted.
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) children_.push_back(child);
    QWidget* cw = child->Widget();
    if (Widget() && cw) {
        cw->setParent(Widget());
        // The panel's own position becomes the child's offset, so the child keeps its window
        // coordinates while placed inside the panel widget.
        child->offsetX_ = Left();
        child->offsetY_ = Top();
        child->ApplyGeometry();
        cw->raise();
    }
    UpdatePages();
}

void TabPanel::UpdatePages() {
    for (RectControl* c : children_) {
        Int32 idx = c->TabPanelIndex();
        // Index 0 shows the child on every page; otherwise it shows when it equals value_ + 1,
        // because Value counts from 0 and TabPanelIndex from 1: Value 1 shows children with
        // TabPanelIndex 2.
        c->SetPanelShown(idx == 0 || idx == value_ + 1);
    }
}

bool TabPanel::ApplyProperty(const String& name, const PropertyValue& v) {
    if (name == "TabDefinition") SetTabDefinition(PropertyToString(v));
    else if (name == "Value") SetValue(PropertyToInt32(v));
    else if (name == "SmallTabs") SetSmallTabs(PropertyToBool(v));
    else return RectControl::ApplyProperty(name, v);
    return true;
}

}  // namespace fw
