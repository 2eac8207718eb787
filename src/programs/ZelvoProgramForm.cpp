/*
 * Shows a table of personal data and questionnaire items, collects the answers and two photos, and
 * mails them. Section 0 holds the personal rows and section n shows group n - 1, whose item
 * dictionaries also store the answers. A tapped row is remembered in m_selectedCellIndexPath until
 * the pushed screen's callback has written to it, while typed numbers pass through
 * keepTypedNumber, which sets refused texts aside in m_unreadableNumbers. Each appearance reloads
 * the rows from this state. Sending runs from the checks through a confirmation alert to the
 * mailer, whose callbacks end it.
 */
#include "ZelvoProgramForm.h"
#include "ProgramsText.h"

#include "ProgramFormValueCell.h"
#include <foundation/Bundle.h>
#include <foundation/DeviceInfo.h>
#include <foundation/Formatter.h>
#include <foundation/NumberFormatter.h>
#include <foundation/Plist.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <graphics/HXUIImageAdditions.h>
#include <graphics/HXUILabelAdditions.h>
#include <helpers/HXNSCollectionAdditions.h>
#include <helpers/HXNSStringAdditions.h>
#include <helpers/MeasuresConverter.h>
#include <helpers/TypedNumber.h>
#include <mail/HXMailRelay.h>
#include <managers/OptionsManager.h>
#include <screens/SingleSelectController.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>

#include <Options.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

UI::Color const LabelColour = UI::Color::rgb255(102, 47, 141);
UI::Color const ValueGrey = UI::Color::white(83.0 / 255);
UI::Color const OrangeText = UI::Color::rgb255(240, 157, 0);
UI::Color const DarkShadow = UI::Color::rgb255(42, 0, 24);

// A whole number read the way the platform's intValue reads a text: its leading digits.
int64_t leadingInteger(std::string const& text)
{
    return Foundation::Value(text).toInt();
}

// A stored number as the form keeps it; one beyond a float's range is held at that range's end.
float toFloat(double value)
{
    // Comparisons with NaN are false, so the clamp below would let it through. It becomes 0, which
    // the form treats as no value given.
    if (std::isnan(value))
        return 0;
    // The clamp comes before the conversion because converting a double outside a float's range is
    // undefined. For example, 1e39 becomes the largest float, about 3.4e38.
    return float(std::clamp(value, double(-std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max())));
}

}

ZelvoProgramForm::ZelvoProgramForm() = default;

ZelvoProgramForm::~ZelvoProgramForm()
{
    // A request in flight goes with the form; its answer reaches nobody.
    m_mailer.reset();
    // The table exists only once the view has loaded. It is shared with the view tree and holds
    // plain pointers to the form, so both are cleared here.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    // A cell that outlives the form must not report to it.
    for (auto const& [key, row] : m_editableRows) {
        if (auto cell = row.cell.lock())
            cell->setDelegate(nullptr);
    }
}

std::optional<std::string> ZelvoProgramForm::textForGroup(int64_t group)
{
    // These codes are what m_group holds. An unknown code gives no text, and the gender row then
    // shows an empty value.
    switch (group) {
    case 0:
        return localized("Male");
    case 1:
        return localized("Female");
    case 2:
        return std::string("Female (Pregnancy)");
    case 3:
        return std::string("Female (Lactation)");
    default:
        return std::nullopt;
    }
}

void ZelvoProgramForm::setGroupedDataArray(Foundation::Array groups)
{
    // Only dictionaries count as groups and items; anything else in the resource is left out, so
    // every row stands for an item the answers can be written into.
    Foundation::Array clean;
    for (auto& group : groups) {
        if (!group.isDictionary())
            continue;
        // Answers are later written into these dictionaries, so each group is copied in depth
        // instead of being shared with the argument.
        Foundation::Dictionary copy = HXNSDictionaryAdditions::deepMutableCopy(group.asDictionary());
        Foundation::Array items;
        for (auto const& item : copy.get("items").asArray()) {
            if (item.isDictionary())
                items.push_back(item);
        }
        // The filtered list replaces the old one even when it is empty; such a group stays as a
        // section with a header and no rows.
        copy.set("items", std::move(items));
        clean.push_back(std::move(copy));
    }
    m_groupedDataArray = std::move(clean);
    // Refused texts are keyed by section and row, and those of the old questionnaire would land on
    // unrelated rows of the new one. Personal data is not replaced here, so an entry at {0, 3}
    // stays while one at {2, 1} goes.
    std::erase_if(m_unreadableNumbers, [](auto const& entry) { return entry.first.first > 0; });
    // A questionnaire set before the view loads is kept, because fillFromProfile loads the bundled
    // one only while this flag is false.
    m_questionnaireLoaded = true;
}

void ZelvoProgramForm::loadQuestionnaire()
{
    Foundation::Array groups;
    // A missing file, or one whose root is not an array, leaves the groups empty. The form then
    // has its personal section only, and the questionnaire still counts as loaded.
    if (auto path = Foundation::Bundle::pathForResource("RequestProgram.plist")) {
        if (auto value = Foundation::Plist::readFile(*path); value && value->isArray())
            groups = value->asArray();
    }
    setGroupedDataArray(std::move(groups));
}

void ZelvoProgramForm::fillFromProfile()
{
    setTitle(localized("ProgramFormTitle"));
    // Group 1 stands when there is no profile or the profile names no group. The other values are
    // overwritten only where the profile has them; an absent one leaves its member as it was.
    m_group = 1;
    auto profile = OptionsManager::manager().profile();
    if (profile) {
        if (auto age = profile->age())
            m_age = *age;
        // The profile keeps the weight as text, so its leading number is read first; the height
        // goes to toFloat directly.
        if (auto weight = profile->weight())
            m_weight = toFloat(Foundation::leadingDouble(*weight));
        if (auto height = profile->height())
            m_height = toFloat(*height);
        if (auto group = profile->group())
            m_group = *group;
        if (auto email = profile->email())
            m_email = *email;
        m_measuringSystem = int32_t(profile->measurementSystem().value_or(0));
    }
    if (!m_questionnaireLoaded)
        loadQuestionnaire();
}

void ZelvoProgramForm::loadView()
{
    // The base class goes first because the code below needs view(). The profile is read before
    // the table gets its data source, so the first rows it asks for already have their values. The
    // footer follows the header because it takes its width from it.
    ProgramForm::loadView();
    fillFromProfile();

    auto& root = *view();
    m_tableView = std::make_shared<UI::TableView>(root.bounds(), UI::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setSeparatorColor(UI::Color::rgb255(223, 124, 230));
    m_tableView->setRowHeight(52);
    m_tableView->setSectionHeaderHeight(52);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    root.addSubview(m_tableView);
    buildHeader();
    buildFooter();
}

void ZelvoProgramForm::buildHeader()
{
    // The header starts with no height and its parts are stacked from the top: the information
    // text takes 0 to 80, the photo text 90 to 140, and the strip of photo buttons starts at 140.
    double width = view()->bounds().width();
    auto header = std::make_shared<UI::View>(UI::Rect { 0, 0, width, 0 });
    header->setAutoresizingMask(UI::View::FlexibleWidth);
    header->setBackgroundColor(UI::Color::clear());

    m_commentLabel = std::make_shared<UI::Label>(UI::Rect { 10, 0, width - 20, 80 });
    m_commentLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_commentLabel->setBackgroundColor(UI::Color::clear());
    m_commentLabel->setFont(UI::Font::boldSystemFont(15));
    m_commentLabel->setTextColor(OrangeText);
    m_commentLabel->setShadow(DarkShadow, { 0, -1 });
    m_commentLabel->setNumberOfLines(0);
    m_commentLabel->setText(localized("ProgramFormInfoTitle"));
    header->addSubview(m_commentLabel);

    m_photosLabel = std::make_shared<UI::Label>(UI::Rect { 10, m_commentLabel->frame().maxY() + 10, width - 20, 50 });
    m_photosLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_photosLabel->setBackgroundColor(UI::Color::clear());
    m_photosLabel->setFont(UI::Font::fontWithName("Georgia-BoldItalic", 15));
    m_photosLabel->setTextAlignment(UI::TextAlignment::Center);
    m_photosLabel->setTextColor(UI::Color::rgb255(248, 112, 199));
    m_photosLabel->setShadow(DarkShadow, { 0, -1 });
    m_photosLabel->setNumberOfLines(0);
    m_photosLabel->setText(localized("ProgramFormPhotosTitle"));
    header->addSubview(m_photosLabel);

    auto front = UI::Image::imageNamed("form_photo_front.png");
    auto side = UI::Image::imageNamed("form_photo_side.png");
    UI::Size frontSize = front ? front->size() : UI::Size { 0, 0 };
    UI::Size sideSize = side ? side->size() : UI::Size { 0, 0 };
    // The strip is as wide as two front pictures and a gap of 20, and is centred. With a front
    // picture 130 wide it measures 280, which on a view 320 wide puts its left edge at 20. Missing
    // pictures count as size 0.
    double stripWidth = 2 * frontSize.width + 20;
    auto strip = std::make_shared<UI::View>(UI::Rect { (width - 2 * frontSize.width - 20) / 2, m_photosLabel->frame().maxY(), stripWidth, frontSize.height });
    strip->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    strip->setBackgroundColor(UI::Color::clear());
    header->addSubview(strip);

    // The buttons live in the form's own view tree, so a strong reference in their actions would
    // keep the form alive for good. The weak one is locked at each tap, and a tap after the form
    // is gone does nothing.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    auto photoButton = [&](UI::Rect frame, UI::ImageRef placeholder, void (ZelvoProgramForm::*action)()) {
        auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
        button->setFrame(frame);
        // The drawn placeholder is the button's background and the chosen photo its image. A photo
        // therefore lies over the placeholder, inset by the edges below, and clearing the image
        // brings the placeholder back.
        button->setBackgroundImage(placeholder, UI::Control::Normal);
        button->imageView().setContentMode(UI::View::ContentMode::ScaleAspectFill);
        button->imageView().setClipsToBounds(true);
        button->setImageEdgeInsets({ 8, 9, 22, 11 });
        button->addTarget(UI::Control::TouchUpInside, [weak, action](UI::Control&) {
            if (auto self = std::dynamic_pointer_cast<ZelvoProgramForm>(weak.lock()))
                ((*self).*action)();
        });
        strip->addSubview(button);
        return button;
    };
    m_fullFaceButton = photoButton({ 0, 0, frontSize.width, frontSize.height }, front, &ZelvoProgramForm::fullFaceButtonTouched);
    m_sideViewButton = photoButton({ stripWidth - sideSize.width, 0, sideSize.width, sideSize.height }, side, &ZelvoProgramForm::sideViewButtonTouched);
    // The side button is aligned to the strip's right edge, and the flexible left margin keeps it
    // there.
    m_sideViewButton->setAutoresizingMask(UI::View::FlexibleLeftMargin);
    // The frames show only a drawn figure; their names say which photo each one takes.
    m_fullFaceButton->setAccessibilityLabel(localized("ProgramFormFrontPhotoName"));
    m_sideViewButton->setAccessibilityLabel(localized("ProgramFormSidePhotoName"));

    UI::Rect frame = header->frame();
    // The height is known only now that the strip is placed: with a front picture 150 high it is
    // 140 + 150 = 290. The table receives the header with this final frame.
    frame.size.height = strip->frame().maxY();
    header->setFrame(frame);
    m_tableView->setTableHeaderView(header);
}

void ZelvoProgramForm::buildFooter()
{
    double width = view()->bounds().width();
    m_footerView = std::make_shared<UI::View>(UI::Rect { 0, 0, width, 160 });
    m_footerView->setBackgroundColor(UI::Color::clear());
    // The label follows the header's width, or the view's where the table has no header.
    double headerWidth = m_tableView->tableHeaderView() ? m_tableView->tableHeaderView()->frame().width() : width;
    auto label = std::make_shared<UI::Label>(UI::Rect { 10, 0, headerWidth - 20, 100 });
    label->setAutoresizingMask(UI::View::FlexibleWidth);
    label->setBackgroundColor(UI::Color::clear());
    label->setFont(UI::Font::boldSystemFont(15));
    label->setTextColor(OrangeText);
    label->setShadow(DarkShadow, { 0, -1 });
    label->setNumberOfLines(0);
    label->setText(localized("ProgramFormSendTitle"));
    m_footerView->addSubview(label);

    auto normal = UI::Image::imageNamed("myprograms_add_program_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_program_highlighted.png");
    // Without the picture the button still gets a height of 40, so it can be tapped.
    double buttonHeight = normal ? normal->size().height : 40;
    m_sendButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    // The integer division keeps the left edge on a whole coordinate: a footer 320 wide gives 100,
    // and one 321 wide gives 201 / 2 = 100 instead of 100.5.
    m_sendButton->setFrame({ double(int(m_footerView->frame().width() - 120) / 2), 95, 120, buttonHeight });
    m_sendButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin | UI::View::FlexibleBottomMargin);
    m_sendButton->setBackgroundImage(normal ? normal->stretchableImage(10, 0) : nullptr, UI::Control::Normal);
    m_sendButton->setBackgroundImage(highlighted ? highlighted->stretchableImage(10, 0) : nullptr, UI::Control::Highlighted);
    m_sendButton->setTitle(localized("SendButtonTitle"), UI::Control::Normal);
    m_sendButton->titleLabel().setFont(UI::Font::boldSystemFont(16));
    m_sendButton->setTitleShadowColor(UI::Color::rgb255(142, 0, 66), UI::Control::Normal);
    m_sendButton->titleLabel().setShadow(UI::Color::rgb255(142, 0, 66), { 0, -1 });
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_sendButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<ZelvoProgramForm>(weak.lock()))
            self->sendButtonTouched();
    });
    m_footerView->addSubview(m_sendButton);
    m_tableView->setTableFooterView(m_footerView);
}

void ZelvoProgramForm::viewWillAppear(bool animated)
{
    ProgramForm::viewWillAppear(animated);
    // The screens pushed from a row write their answer and pop without touching the table, so this
    // reload is what shows the new answer on return.
    reload();
}

void ZelvoProgramForm::reload()
{
    // Before the view has loaded there is no table, and the photo buttons used below do not exist
    // either.
    if (!m_tableView)
        return;
    // A value being typed is stored before its row is made again.
    endEditing();
    // The old cells are detached only after editing has ended, since storing the typed value needs
    // both the delegate and the row map. Afterwards a discarded cell can no longer report.
    for (auto const& [key, row] : m_editableRows) {
        if (auto cell = row.cell.lock())
            cell->setDelegate(nullptr);
    }
    // The map is keyed by cell address, so a stale entry could match a new cell made at the same
    // address. cellForRowAtIndexPath fills it again as the table asks for rows.
    m_editableRows.clear();
    m_tableView->reloadData();
    m_sideViewButton->setImage(m_sideViewImage, UI::Control::Normal);
    m_fullFaceButton->setImage(m_fullFaceImage, UI::Control::Normal);
}

int ZelvoProgramForm::numberOfSectionsInTableView(UI::TableView&)
{
    // The extra section is the personal data, which is there even with an empty questionnaire.
    return int(m_groupedDataArray.size()) + 1;
}

int ZelvoProgramForm::numberOfRowsInSection(UI::TableView&, int section)
{
    if (section == 0)
        return 5;
    // With three groups the valid sections are 1 to 3 and section 3 reads index 2. A section
    // outside that range has no rows.
    if (section < 1 || size_t(section) > m_groupedDataArray.size())
        return 0;
    return int(m_groupedDataArray[size_t(section - 1)]["items"].size());
}

std::shared_ptr<UI::View> ZelvoProgramForm::viewForHeaderInSection(UI::TableView& table, int section)
{
    double width = table.frame().width(), height = table.sectionHeaderHeight();
    auto header = std::make_shared<UI::View>(UI::Rect { 0, 0, width, height });
    header->setAutoresizingMask(UI::View::FlexibleWidth);
    header->setBackgroundColor(UI::Color::clear());
    auto label = std::make_shared<UI::Label>(UI::Rect { 10, 0, width - 20, height });
    label->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    label->setBackgroundColor(UI::Color::clear());
    label->setFont(UI::Font::boldSystemFont(19));
    label->setTextColor(UI::Color::white());
    label->setTextAlignment(UI::TextAlignment::Center);
    label->setShadow(UI::Color::rgb255(93, 0, 53), { 0, -1 });
    label->setNumberOfLines(0);
    // A section beyond the groups gets a header without text, so no group is read out of range.
    if (section == 0)
        label->setText(localized("ProgramFormPersonalDataTitle"));
    else if (size_t(section) <= m_groupedDataArray.size())
        label->setText(m_groupedDataArray[size_t(section - 1)]["title"].toString());
    header->addSubview(label);
    return header;
}

Foundation::Value const* ZelvoProgramForm::itemAt(UI::IndexPath indexPath) const
{
    // The signs are checked before the casts, because a negative number turned into size_t would
    // become a huge index. Section 0 has no items, so its rows give null as well.
    if (indexPath.section < 1 || size_t(indexPath.section) > m_groupedDataArray.size() || indexPath.row < 0)
        return nullptr;
    auto const& items = m_groupedDataArray[size_t(indexPath.section - 1)]["items"].asArray();
    if (size_t(indexPath.row) >= items.size())
        return nullptr;
    return &items[size_t(indexPath.row)];
}

Foundation::Value* ZelvoProgramForm::mutableItemAt(UI::IndexPath indexPath)
{
    // itemAt has checked section and row, so the path below can index without further tests. The
    // returned pointer leads into the stored questionnaire: writing through it changes the answer
    // itself, and it must not be held while the questionnaire is replaced.
    if (!itemAt(indexPath))
        return nullptr;
    auto& group = m_groupedDataArray[size_t(indexPath.section - 1)].dictionary();
    return &group["items"].array()[size_t(indexPath.row)];
}

int64_t ZelvoProgramForm::itemType(UI::IndexPath indexPath) const
{
    auto const* item = itemAt(indexPath);
    // A row without an item, such as each personal row, reports -1.
    return item ? (*item)["type"].toInt() : -1;
}

std::shared_ptr<UI::Button> ZelvoProgramForm::accessoryButton(int tag) const
{
    auto normal = UI::Image::imageNamed("asanabase_accessory_normal.png");
    auto accessory = UI::Button::buttonWithType(UI::Button::Type::Custom);
    accessory->setFrame({ 0, 0, normal ? normal->size().width : 0, normal ? normal->size().height : 0 });
    accessory->setBackgroundImage(normal, UI::Control::Normal);
    accessory->setBackgroundImage(UI::Image::imageNamed("asanabase_accessory_highlighted.png"), UI::Control::Highlighted);
    // The button serves as a picture only: it has no action and is disabled below. These two
    // settings keep its look from changing with the disabled or highlighted state.
    accessory->setAdjustsImageWhenHighlighted(false);
    accessory->setAdjustsImageWhenDisabled(false);
    accessory->setEnabled(false);
    accessory->setTag(tag);
    return accessory;
}

std::shared_ptr<UI::TableViewCell> ZelvoProgramForm::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    std::shared_ptr<UI::TableViewCell> cell;
    // Gender is the one personal row chosen from a list; the other four are typed in place.
    bool genderRow = indexPath.section == 0 && indexPath.row == 1;
    int64_t type = itemType(indexPath);
    if (genderRow) {
        // Only the gender cell is taken from the table's reuse queue. The other kinds are made
        // anew at each call, so no typed text or row registration carries over from another row.
        cell = table.dequeueReusableCellWithIdentifier(ValueCellIdentifier);
        if (!cell)
            cell = std::make_shared<ProgramFormValueCell>(ValueCellIdentifier);
    } else if (indexPath.section == 0 || type == IntegerItem || type == DecimalItem) {
        auto editable = std::make_shared<HXEditableValueTableViewCell>(this, std::string());
        // The editing callbacks receive only the cell, and this entry leads them back to its row.
        // The reference is weak, so the map does not keep a cell alive that the table has dropped.
        m_editableRows[editable.get()] = { editable, indexPath };
        cell = editable;
    } else if (type == TextItem || type == ChoiceItem) {
        cell = std::make_shared<ProgramFormValueCell>(std::string());
    } else {
        // An item of another kind has no row of its own: it shows its title only.
        cell = std::make_shared<UI::TableViewCell>();
    }
    cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    setupCell(*cell, indexPath);
    return cell;
}

void ZelvoProgramForm::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    cell.textLabel().setFont(UI::Font::boldSystemFont(15));
    cell.textLabel().setTextColor(LabelColour);
    // The class of the cell decides which parts can be filled. Where a cast gives null the
    // matching branch is skipped, and a plain cell ends up with its title only.
    auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(&cell);
    auto* value = dynamic_cast<HXValueTableViewCell*>(&cell);
    MeasuresConverter converter = MeasuresConverter::converterWithSystem(m_measuringSystem);
    // Any system other than Imperial is shown in kilograms and centimetres.
    bool metric = m_measuringSystem != MeasuresConverter::Imperial;

    if (indexPath.section == 0) {
        if (indexPath.row == 1 && value) {
            if (auto* detail = value->detailTextLabel()) {
                detail->setTextColor(ValueGrey);
                detail->setTextAlignment(UI::TextAlignment::Right);
                detail->setText(textForGroup(m_group).value_or(std::string()));
            }
            cell.textLabel().setText(localized("Gender"));
            if (auto const& accessory = cell.accessoryView())
                accessory->setUserInteractionEnabled(false);
            return;
        }
        if (!editable)
            return;
        auto& field = editable->valueTextField();
        field.setTextColor(ValueGrey);
        field.setTextAlignment(UI::TextAlignment::Right);
        // The email row has no number rule, so it gets an empty form here; the age, weight and
        // height rows get theirs.
        editable->setNumberForm(typedForm(indexPath));
        auto unit = [&](char const* key) {
            auto& label = editable->dimensionLabel();
            label.setTextAlignment(UI::TextAlignment::Left);
            label.setTextColor(ValueGrey);
            label.setFont(UI::Font::systemFont(16));
            label.setText(localized(key));
        };
        switch (indexPath.row) {
        case 0:
            field.setKeyboardType(UI::TextField::KeyboardType::Default);
            field.setAutocapitalizationType(UI::TextField::AutocapitalizationType::None);
            cell.textLabel().setText(localized("Email"));
            field.setText(m_email);
            break;
        case 2:
            field.setKeyboardType(UI::TextField::KeyboardType::NumbersAndPunctuation);
            cell.textLabel().setText(localized("ProfileRequiredAgeField"));
            // No age, weight or height given (0) shows an empty field rather than a value of 0.
            if (int age = leadingInteger(m_age.value_or(std::string())); age > 0)
                field.setText(std::to_string(age));
            else
                field.setText(std::string());
            break;
        case 3:
            field.setKeyboardType(UI::TextField::KeyboardType::NumbersAndPunctuation);
            unit(metric ? "KgCutted" : "LbCutted");
            cell.textLabel().setText(localized("ProfileRequiredWeightField"));
            // The weight is held in kilograms whatever the chosen system, and is converted only
            // for display. The height below is treated the same way from centimetres.
            field.setText(m_weight > 0 ? converter.formattedWeightFromKg(m_weight, m_measuringSystem) : std::string());
            break;
        case 4:
            field.setKeyboardType(UI::TextField::KeyboardType::NumbersAndPunctuation);
            unit(metric ? "CmCutted" : "FtCutted");
            cell.textLabel().setText(localized("ProfileRequiredHeightField"));
            field.setText(m_height > 0 ? converter.formattedLengthFromCm(m_height, true, m_measuringSystem) : std::string());
            break;
        default:
            break;
        }
        // A refused text takes the place of the stored value, so after a reload the user still
        // sees what was typed and can correct it.
        if (auto unreadable = m_unreadableNumbers.find({ indexPath.section, indexPath.row }); unreadable != m_unreadableNumbers.end())
            field.setText(unreadable->second);
        return;
    }

    auto const* item = itemAt(indexPath);
    if (!item)
        return;
    std::string title = (*item)["title"].toString();
    cell.textLabel().setText(title);
    int64_t type = (*item)["type"].toInt();
    if ((type == IntegerItem || type == DecimalItem) && editable) {
        auto& field = editable->valueTextField();
        field.setTextAlignment(UI::TextAlignment::Right);
        field.setTextColor(ValueGrey);
        field.setFont(UI::Font::systemFont(15));
        editable->setNumberForm(typedForm(indexPath));
        cell.textLabel().setNumberOfLines(2);
        cell.textLabel().setLineBreakMode(UI::LineBreakMode::WordWrap);
        cell.textLabel().setAutoresizingMask(UI::View::FlexibleHeight);
        std::string answer = answerText(*item);
        // A decimal answer shows the language's separator; the mail keeps the point.
        if (type == DecimalItem) {
            // Only the first point is replaced: with a comma as separator, 62.5 is shown as 62,5.
            if (auto point = answer.find('.'); point != std::string::npos)
                answer.replace(point, 1, Foundation::NumberFormatter::decimalSeparator());
        }
        // This comes after the separator has been exchanged, so a refused text is shown exactly as
        // it was typed.
        if (auto unreadable = m_unreadableNumbers.find({ indexPath.section, indexPath.row }); unreadable != m_unreadableNumbers.end())
            answer = unreadable->second;
        field.setText(answer);
        return;
    }
    if ((type == TextItem || type == ChoiceItem) && value) {
        if (auto* detail = value->detailTextLabel()) {
            detail->setTextColor(ValueGrey);
            detail->setTextAlignment(UI::TextAlignment::Right);
            detail->setFont(UI::Font::systemFont(15));
            detail->setText(answerText(*item));
        }
        cell.textLabel().setNumberOfLines(0);
        // Title and value share a width of 245, of which the title takes at most 200. A title
        // measuring 120 leaves 125 for the value; one measuring 300 is held at 200, wraps, and
        // leaves 45.
        double labelWidth = std::min(200.0, cell.textLabel().font().sizeOfText(title).width);
        value->setLabelWidth(labelWidth);
        value->setValueWidth(245 - labelWidth);
        cell.setAccessoryView(accessoryButton(indexPath.row));
    }
}

void ZelvoProgramForm::endEditing()
{
    // Giving up the focus makes an editable cell report the end of editing, and that report stores
    // its text. Callers rely on this before they read or rebuild the rows.
    if (auto* responder = UI::Application::shared().firstResponder())
        responder->resignFirstResponder();
}

void ZelvoProgramForm::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    // Typing in progress ends first and stores its value into its own row; only then is the tapped
    // row recorded, so the screen opened below writes its answer to the row that opened it.
    endEditing();
    m_selectedCellIndexPath = indexPath;
    // A typed row only takes the focus; its value is stored when editing ends, so no other screen
    // is opened for it.
    if (auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath(indexPath))) {
        editable->valueTextField().becomeFirstResponder();
        return;
    }
    if (indexPath.section == 0) {
        if (indexPath.row == 1)
            showGroupController();
        return;
    }
    auto const* item = itemAt(indexPath);
    if (!item)
        return;
    auto* navigation = navigationController();
    int64_t type = (*item)["type"].toInt();
    if (type == TextItem) {
        auto answer = std::make_shared<TextViewController>();
        answer->setTitle((*item)["title"].toString());
        answer->setDelegate(this);
        // The earlier answer is set before the screen is pushed, because the text screen decides
        // while loading whether it has an answer. With an empty text it shows the title as a
        // placeholder.
        answer->textView().setText((*item)["value"].toString());
        answer->commentLabel().setFont(UI::Font::boldSystemFont(15));
        answer->commentLabel().setText((*item)["comment"].toString());
        if (navigation)
            navigation->pushViewController(answer, true);
    } else if (type == ChoiceItem) {
        auto list = std::make_shared<SingleSelectController_iPad>();
        std::string title = (*item)["title"].toString();
        list->setTitle(title);
        list->setTableTitle(title);
        list->setDelegate(this);
        std::vector<std::string> options;
        for (auto const& option : (*item)["items"].asArray())
            options.push_back(option.toString());
        list->setList(std::move(options));
        // The answer to a choice item is an index into its own "items", not the option's text, so
        // reordering that list would change what a stored answer means.
        list->setSelectedIndex(int((*item)["value"].toInt()));
        if (navigation)
            navigation->pushViewController(list, true);
    }
}

std::optional<Foundation::Array> ZelvoProgramForm::sortedDataItems() const
{
    // The groups are flattened in form order and their titles are left out. An empty questionnaire
    // gives an empty list, not an absent one.
    Foundation::Array items;
    for (auto const& group : m_groupedDataArray) {
        for (auto const& item : group["items"].asArray())
            items.push_back(item);
    }
    return items;
}

void ZelvoProgramForm::hideImagePicker()
{
    dismissModalViewControllerAnimated(true);
}

std::string ZelvoProgramForm::requestMessage() const
{
    std::string name;
    // The form has no row for the name, so it is taken from the profile at the time of sending and
    // stays empty without one.
    if (auto profile = OptionsManager::manager().profile())
        name = profile->name().value_or(std::string());
    // The texts are joined, never used as formats, so whatever the user typed is mailed as typed.
    std::string message;
    message += "Name: " + name + "\n";
    message += "Email: " + m_email + "\n";
    // Only code 0 is mailed as Male; each other code goes out as Female.
    message += std::string("Group: ") + (m_group == 0 ? "Male" : "Female") + "\n";
    message += "Age: " + m_age.value_or(std::string()) + "\n";
    // Weight and height are mailed in kilograms and centimetres whatever system the form shows. A
    // weight of 70.5 becomes 70.50, and a value not given becomes 0.00.
    message += "Weight: " + Foundation::Formatter::format("%.2f", double(m_weight)) + "\n";
    message += "Height: " + Foundation::Formatter::format("%.2f", double(m_height)) + "\n\n";
    // The per-install random identifier stands for the device; no hardware identifier is read.
    message += "Hash: " + HXNSStringAdditions::md5(Foundation::DeviceInfo::identifier()) + "\n\n";
    message += textForm();
    return message;
}

std::vector<Foundation::Dictionary> ZelvoProgramForm::requestAttachments() const
{
    std::vector<Foundation::Dictionary> files;
    auto add = [&](UI::ImageRef const& image, char const* name) {
        // A missing photo is left out instead of being attached empty. sendButtonTouched asks for
        // both before it gets this far.
        if (!image)
            return;
        files.push_back({ { HXMailerFileNameKey, name }, { HXMailerFileTypeKey, "image/jpeg" }, { HXMailerFileDataKey, image->encoded("jpeg", 80) } });
    };
    add(m_sideViewImage, "side.jpg");
    add(m_fullFaceImage, "full.jpg");
    return files;
}

void ZelvoProgramForm::showAlert(std::string const& key)
{
    auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized(key), std::string(), nullptr, localized("OkButtonTitle"));
    alert->show();
}

void ZelvoProgramForm::sendButtonTouched()
{
    // A field still being typed in is stored first, so the checks below see the values on the
    // screen.
    endEditing();
    // The checks run in a fixed order and stop at the first failure, so the user sees one alert at
    // a time: address, side photo, front photo, then the numbers.
    if (m_email.empty()) {
        showAlert("ProfileEnterEmailAlert");
        return;
    }
    if (!HXNSStringAdditions::isContainsEmail(m_email)) {
        showAlert("ProfileCheckEmailAlert");
        return;
    }
    if (!m_sideViewImage) {
        showAlert("SelectSideViewErrorAlert");
        return;
    }
    if (!m_fullFaceImage) {
        showAlert("SelectFullFaceErrorAlert");
        return;
    }
    // A number refused as it was typed is read once more as the form now stands (the measuring
    // system may have changed since) and, still refused, stops the sending with its alert.
    for (auto const& [where, text] : std::map(m_unreadableNumbers)) {
        // keepTypedNumber erases an entry it accepts, so the loop runs over a copy of the map. A
        // text that now passes becomes the row's value, and the loop goes on to the next.
        if (keepTypedNumber({ where.first, where.second }, text))
            continue;
        // keepTypedNumber tells only whether the text was kept, so it is read again here for the
        // wording of the refusal.
        auto alert = std::make_shared<UI::AlertView>(readTypedNumber({ where.first, where.second }, text).refusal, std::string(), nullptr,
            localized("OkButtonTitle"));
        alert->show();
        return;
    }
    std::string message = Foundation::Formatter::format(localized("ProgramFormConfirmEmailAlert"), m_email);
    // The alert is kept in a member so that its dismissal can be recognised. Nothing is mailed
    // until the user confirms the address.
    m_confirmation = std::make_shared<UI::AlertView>(std::string(), message, this, localized("CancelButtonTitle"), std::vector<std::string> { localized("OkButtonTitle") });
    m_confirmation->show();
}

void ZelvoProgramForm::didDismissWithButtonIndex(UI::AlertView& alert, int index)
{
    // Sending depends on the confirmation alone, so a dismissal reported for another alert must
    // not start it.
    if (&alert != m_confirmation.get())
        return;
    m_confirmation.reset();
    if (index == alert.cancelButtonIndex())
        return;
    // The message and the photos are put together only after the confirmation, from the form's
    // state at that moment.
    std::string message = requestMessage();
    auto files = requestAttachments();
    // The dimming starts before the request does, and both mailer callbacks take it away again.
    showDimView();
    m_mailer = std::make_unique<HXMailer>(this, Foundation::Settings::string(MailboxSetting), MailSubject, message, files);
}

void ZelvoProgramForm::mailerDidFail(HXMailer*)
{
    auto keep = shared_from_this();
    // Without a relay or a mailbox "try again later" would never come true.
    bool setUp = HXMailRelay::isSetUp() && !Foundation::Settings::string(MailboxSetting).empty();
    showAlert(setUp ? "RequestProgramSendingFail" : "ServiceNotSetUpAlert");
    hideDimView();
    m_mailer.reset();
}

void ZelvoProgramForm::mailerDidFinish(HXMailer*)
{
    // Closing pops this form from the navigation stack, which may drop the last other reference to
    // it. This one keeps the form alive for the lines that follow.
    auto keep = shared_from_this();
    showAlert("RequestProgramSendingSuccess");
    closeAfterSending();
    hideDimView();
    m_mailer.reset();
}

void ZelvoProgramForm::closeAfterSending()
{
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ZelvoProgramForm::willSaveInTextViewController(TextViewController& controller)
{
    // The answer goes to the row remembered at the tap. If none is remembered, or the row has no
    // item any more, the text is dropped and the screen still closes.
    if (m_selectedCellIndexPath) {
        if (auto* item = mutableItemAt(*m_selectedCellIndexPath))
            item->dictionary().set("value", controller.textView().text());
    }
    // Once the answer is written the row is forgotten, so a later callback cannot write to it
    // again.
    m_selectedCellIndexPath.reset();
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ZelvoProgramForm::willCancelInTextViewController(TextViewController&)
{
    // Only the remembered row is cleared; the answer stored before stays as it was.
    m_selectedCellIndexPath.reset();
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ZelvoProgramForm::hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController&, int index)
{
    if (m_selectedCellIndexPath) {
        // Section 0 means that the gender list was open. The index becomes the group code
        // directly, so that list must keep the order of the codes in textForGroup.
        if (m_selectedCellIndexPath->section == 0)
            m_group = index;
        else if (auto* item = mutableItemAt(*m_selectedCellIndexPath))
            item->dictionary().set("value", index);
    }
    m_selectedCellIndexPath.reset();
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ZelvoProgramForm::willDismissHXSingleSelectController(HXSingleSelectController&)
{
    m_selectedCellIndexPath.reset();
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ZelvoProgramForm::didBeginEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    // Editing can also start by a tap straight into the field, without a row selection, so the row
    // is recorded here as well. A cell no longer in the map is ignored.
    auto row = m_editableRows.find(&cell);
    if (row != m_editableRows.end())
        m_selectedCellIndexPath = row->second.indexPath;
}

void ZelvoProgramForm::didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    // This clears the selection even for an unknown cell. It is why didSelectRowAtIndexPath ends
    // editing before it records the tapped row: in the other order the new selection would be lost
    // here.
    m_selectedCellIndexPath.reset();
    auto found = m_editableRows.find(&cell);
    if (found == m_editableRows.end())
        return;
    UI::IndexPath row = found->second.indexPath;
    std::string const& text = cell.valueTextField().text();
    if (row.section == 0 && row.row == 0) {
        // Blanks and tabs around the address are removed, so a field holding only those counts as
        // empty when sending.
        m_email = trimmedSpacesAndTabs(text);
        return;
    }
    keepTypedNumber(row, text);
}

std::optional<TypedNumber::Rule> ZelvoProgramForm::numberRule(UI::IndexPath row) const
{
    // This is the single place that decides which rows hold numbers: age, weight, height, and the
    // integer and decimal items. An empty result means that the row is not a number, and the
    // callers depend on that. The weight and height rules follow the measuring system, so they are
    // made anew at each call.
    if (row.section == 0) {
        switch (row.row) {
        case 2:
            return TypedNumber::age(localized("Age"));
        case 3:
            return TypedNumber::weight(localized("Weight"), m_measuringSystem);
        case 4:
            return TypedNumber::height(localized("Height"), m_measuringSystem);
        default:
            return std::nullopt;
        }
    }
    auto const* item = itemAt(row);
    if (!item)
        return std::nullopt;
    int64_t type = (*item)["type"].toInt();
    if (type != IntegerItem && type != DecimalItem)
        return std::nullopt;
    // The questionnaire names no limits: an answer is a count or a length of a person's week.
    return TypedNumber::Rule { (*item)["title"].toString(), type == DecimalItem ? TypedNumber::Form::Decimal : TypedNumber::Form::Whole, 0,
        MaximumAnswer, std::string(), type == DecimalItem ? 62.5 : 3 };
}

std::optional<TypedNumber::Form> ZelvoProgramForm::typedForm(UI::IndexPath row) const
{
    auto rule = numberRule(row);
    if (!rule)
        return std::nullopt;
    // The age is typed in whole years; the rules of the other rows are their keys' too.
    if (row.section == 0 && row.row == 2)
        return TypedNumber::Form::Whole;
    return rule->form;
}

TypedNumber::Reading ZelvoProgramForm::readTypedNumber(UI::IndexPath row, std::string const& text) const
{
    auto rule = numberRule(row);
    // A row that is not a number gives a default reading instead of an error.
    return rule ? TypedNumber::read(text, *rule) : TypedNumber::Reading {};
}

bool ZelvoProgramForm::keepTypedNumber(UI::IndexPath row, std::string const& text)
{
    auto rule = numberRule(row);
    // A row without a rule has nothing to refuse, so it counts as kept and never blocks sending.
    if (!rule)
        return true;
    std::pair<int, int> key { row.section, row.row };
    auto reading = TypedNumber::read(text, *rule);
    if (reading.isRefused()) {
        // The refused text is set aside as typed and the stored value is left alone. A weight of
        // 70 kg stays 70 in m_weight while the row shows the refused text.
        m_unreadableNumbers[key] = text;
        return false;
    }
    // An accepted text lifts an earlier refusal, so the row goes back to showing its stored value
    // and no longer holds up sending.
    m_unreadableNumbers.erase(key);
    // A blank number field is no answer given: 0, as a profile without the value has.
    double value = reading.value;
    if (row.section > 0) {
        if (auto* item = mutableItemAt(row)) {
            // The stored kind follows the item: a whole answer of 3 is kept as the integer 3, a
            // decimal one as a double.
            if ((*item)["type"].toInt() == IntegerItem)
                item->dictionary().set("value", int64_t(value));
            else
                item->dictionary().set("value", value);
        }
        return true;
    }
    // The age is kept as text, so 35.0 becomes "35" and a blank field "0", which the row shows as
    // empty. Weight and height are converted from the unit typed in to kilograms and centimetres,
    // the units their members hold.
    if (row.row == 2)
        m_age = std::to_string(int64_t(value));
    else if (row.row == 3)
        m_weight = float(TypedNumber::kilograms(value, m_measuringSystem));
    else if (row.row == 4)
        m_height = float(TypedNumber::centimetres(value, m_measuringSystem));
    return true;
}

void ZelvoProgramForm::sideViewButtonTouched()
{
    choosePhotoWithTag(SideViewTag);
}

void ZelvoProgramForm::fullFaceButtonTouched()
{
    choosePhotoWithTag(FullFaceTag);
}

void ZelvoProgramForm::choosePhotoWithTag(int tag)
{
    using Source = UI::ImagePickerController::SourceType;
    // Without a camera there is only one source, so the library opens at once and no sheet is
    // shown.
    if (!UI::ImagePickerController::isSourceTypeAvailable(Source::Camera)) {
        presentPicker(Source::PhotoLibrary, tag);
        return;
    }
    // The order of the two buttons matters: the dismissal below takes index 0 as the camera and
    // the other one as the library.
    m_photoSheet = std::make_shared<UI::ActionSheet>(std::string(), this, localized("CancelButtonTitle"), std::string(),
        std::vector<std::string> { localized("TakePhotoButtonTitle"), localized("ChoosePhotoButtonTitle") });
    // The tag says which of the two photos is wanted. It passes from the sheet to the picker's
    // view and is read back when a picture has been chosen.
    m_photoSheet->setTag(tag);
    m_photoSheet->showInView(view().get());
}

void ZelvoProgramForm::didDismissWithButtonIndex(UI::ActionSheet& sheet, int index)
{
    // A negative index or the cancel button opens no picker, and the photo chosen earlier stays.
    if (index < 0 || index == sheet.cancelButtonIndex())
        return;
    // The base form presents either source modally; the tablet form shows the library in a popover.
    presentPicker(index == 0 ? UI::ImagePickerController::SourceType::Camera : UI::ImagePickerController::SourceType::PhotoLibrary, sheet.tag());
}

void ZelvoProgramForm::presentPicker(UI::ImagePickerController::SourceType source, int tag)
{
    auto picker = std::make_shared<UI::ImagePickerController>();
    picker->setSourceType(source);
    picker->setDelegate(this);
    picker->view()->setTag(tag);
    presentModalViewController(picker, true);
}

void ZelvoProgramForm::didFinishPickingMediaWithInfo(UI::ImagePickerController& picker, UI::ImagePickerInfo const& info)
{
    showDimView();
    UI::ImageRef image = info.originalImage;
    // Only pictures above the height limit are scaled, and the width follows in proportion. If the
    // limit were 1000, a picture of 3000 by 4000 would become 750 by 1000.
    if (image && image->size().height > MaximumPhotoHeight) {
        UI::Size size = image->size();
        image = HXUIImageAdditions::resizeToSize(*image, float(size.width / size.height * MaximumPhotoHeight), float(MaximumPhotoHeight));
    }
    int tag = picker.isViewLoaded() ? picker.view()->tag() : 0;
    // A picker that returns no picture leaves the earlier photo in place.
    if (image && tag == SideViewTag)
        m_sideViewImage = image;
    else if (image && tag == FullFaceTag)
        m_fullFaceImage = image;
    hideDimView();
    hideImagePicker();
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    // The reload waits for a later turn of the main loop, so the rows are not rebuilt inside the
    // picker's own callback. The weak reference covers a form that is gone by then.
    Foundation::RunLoop::main().performLater([weak] {
        if (auto self = std::dynamic_pointer_cast<ZelvoProgramForm>(weak.lock()))
            self->reload();
    });
}

void ZelvoProgramForm::imagePickerControllerDidCancel(UI::ImagePickerController&)
{
    // Cancelling only closes the picker; both photos stay as they were.
    hideImagePicker();
}
