/*
 * Defines the class records for the test element, attribute, entry and feed classes, and gives the
 * group, entry and feed classes their declaration, init and list-handling code. Each record is a
 * function-local static built by the macro below from the class name, its superclass record and
 * its bare-object factory, then chained with options such as element name, kinds, fallback role or
 * default entry class. Child elements and attributes are attached to a parent class record inside
 * addExtensionDeclarations, and TestEntry adds a kind category during init. TestFeed keeps its
 * entries in its own list, so parsing, writing, copying and comparing each handle that list next
 * to the GdObject work. Tests call one of the two registration functions before parsing, as the
 * value-construct test does.
 */
#include "GdTestClasses.hpp"

#include "src/google/data/GdAtomClasses.hpp"
#include "src/google/data/GdClassRegistry.hpp"
#include "src/google/data/GdGeo.hpp"
#include "src/google/data/GdMediaElements.hpp"

using KindRegistry = GdClass::KindRegistry;

// Expands to a staticClass definition whose record is a function-local static, built on the first
// call with the same reference returned after that; the variadic part is pasted straight after the
// constructor call, so it must be empty or begin with a dot that chains builder calls on the new
// record.
#define TEST_CLASS_RECORD(Name, Super, ...)                                                                     \
    const GdClass& Name::staticClass()                                                                          \
    {                                                                                                           \
        static const GdClass record = GdClass(#Name, &Super::staticClass(), &Name::makeBareObject) __VA_ARGS__; \
        return record;                                                                                          \
    }

// Plain elements and attributes pair a namespace URI with a prefix and local name, attributes such
// as etag and kind included; the entry and feed bases name themselves as fallbacks of their kind
// registry, the video and photo entries and the video feed list kinds, and each feed names the
// class its entries get by default. TestSurrogateEntry passes an empty option list and adds
// nothing of its own.
TEST_CLASS_RECORD(TestTitle, GdTextConstruct, .extensionElement(kGdNamespaceAtom, "atom", "title"))
TEST_CLASS_RECORD(TestID, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "id"))
TEST_CLASS_RECORD(TestUpdated, GdValueElementConstruct, .extensionElement(kGdNamespaceAtom, "atom", "updated"))
TEST_CLASS_RECORD(TestDeleted, GdImplicitValueConstruct, .extensionElement(kGdNamespaceGData, "gd", "deleted"))
TEST_CLASS_RECORD(TestETagAttribute, GdAttribute, .extensionElement(kGdNamespaceGData, "gd", "etag"))
TEST_CLASS_RECORD(TestKindAttribute, GdAttribute, .extensionElement(kGdNamespaceGData, "gd", "kind"))
TEST_CLASS_RECORD(TestFormatAttribute, GdAttribute, .extensionElement("urn:lenscrest:test:yt", "yt", "format"))
TEST_CLASS_RECORD(TestLink, GdObject, .extensionElement(kGdNamespaceAtom, "atom", "link"))
TEST_CLASS_RECORD(TestCategory, GdObject, .extensionElement(kGdNamespaceAtom, "atom", "category"))
TEST_CLASS_RECORD(TestMediaTitle, GdTextConstruct, .extensionElement(kTestMediaNamespace, "media", "title"))
TEST_CLASS_RECORD(TestMediaContent, GdObject, .extensionElement(kTestMediaNamespace, "media", "content"))
TEST_CLASS_RECORD(TestMediaPlayer, GdObject, .extensionElement(kTestMediaNamespace, "media", "player"))
TEST_CLASS_RECORD(TestMediaGroup, GdObject, .extensionElement(kTestMediaNamespace, "media", "group"))
TEST_CLASS_RECORD(TestEntry, GdObject,
    .extensionElement(kGdNamespaceAtom, "atom", "entry").defaultServiceVersion("2.0").fallbackOfKindRegistry(KindRegistry::Entry))
TEST_CLASS_RECORD(TestVideoEntry, TestEntry, .kinds(KindRegistry::Entry, std::string(kTestVideoKind), std::string("test#video")))
TEST_CLASS_RECORD(TestPhotoEntry, TestEntry, .kinds(KindRegistry::Entry, std::string(kTestPhotoKind)))
TEST_CLASS_RECORD(TestSurrogateEntry, TestEntry, )
TEST_CLASS_RECORD(TestFeed, GdObject,
    .extensionElement(kGdNamespaceAtom, "atom", "feed").fallbackOfKindRegistry(KindRegistry::Feed).defaultClassForEntries(&TestEntry::staticClass))
TEST_CLASS_RECORD(TestVideoFeed, TestFeed,
    .kinds(KindRegistry::Feed, std::string(kTestVideoFeedKind)).defaultClassForEntries(&TestVideoEntry::staticClass))

void TestMediaGroup::addExtensionDeclarations()
{
    // Declares title, content and player as children of the group's record, and the entry in turn
    // declares the group as one of its own children.
    addExtensionDeclarationForParentClass(objectClass(), { &TestMediaTitle::staticClass(), &TestMediaContent::staticClass(), &TestMediaPlayer::staticClass() });
}

// Builds an entry and gives it the prefixes the tests write with: Atom as the default namespace,
// plus gd, media and yt.
std::shared_ptr<TestEntry> TestEntry::entry()
{
    auto created = object();
    GdObject::Namespaces namespaces;
    namespaces.set("", kGdNamespaceAtom);
    namespaces.set("gd", kGdNamespaceGData);
    namespaces.set("media", kTestMediaNamespace);
    namespaces.set("yt", "urn:lenscrest:test:yt");
    created->setNamespaces(namespaces);
    return created;
}

void TestEntry::init()
{
    // The base init runs before the category is built and added.
    GdObject::init();
    // Only a class record that reports a standard kind gets a category, whose scheme is the kind
    // scheme and whose term is that kind; with no standard kind, nothing is added.
    if (auto kind = objectClass().standardKind()) {
        auto category = TestCategory::object();
        category->setStringValueForAttribute(std::string(kGdCategorySchemeKind), "scheme");
        category->setStringValueForAttribute(*kind, "term");
        // The category goes in under TestCategory's record, the same record that
        // addExtensionDeclarations declares as a child of the entry.
        addObject(category, TestCategory::staticClass());
    }
}

void TestEntry::addExtensionDeclarations()
{
    const GdClass& self = objectClass();
    // Declares seven child element classes on the entry's own record, then the etag and kind
    // attributes.
    addExtensionDeclarationForParentClass(self, { &TestID::staticClass(), &TestUpdated::staticClass(), &TestTitle::staticClass(), &TestLink::staticClass(), &TestCategory::staticClass(), &TestDeleted::staticClass(), &TestMediaGroup::staticClass() });
    addAttributeExtensionDeclarationForParentClass(self, TestETagAttribute::staticClass());
    addAttributeExtensionDeclarationForParentClass(self, TestKindAttribute::staticClass());
    // The entry gives media content a YouTube-style attribute, and repeats a
    // declaration that the media group makes itself.
    addAttributeExtensionDeclarationForParentClass(TestMediaContent::staticClass(), TestFormatAttribute::staticClass());
    addExtensionDeclarationForParentClass(TestMediaGroup::staticClass(), TestMediaTitle::staticClass());
}

void TestFeed::addExtensionDeclarations()
{
    // The feed declares only title, link, category and etag; its entries are not extensions but
    // are read by initWithXMLElement into m_entries.
    addExtensionDeclarationForParentClass(objectClass(), { &TestTitle::staticClass(), &TestLink::staticClass(), &TestCategory::staticClass() });
    addAttributeExtensionDeclarationForParentClass(objectClass(), TestETagAttribute::staticClass());
}

void TestFeed::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    // The base parse runs first; with a null element the entry list is left as it was.
    GdObject::initWithXMLElement(element, parent);
    // Collects every atom:entry child with nullptr passed as the class argument.
    if (element)
        m_entries = objectOrArrayForChildrenOfElement(*element, "entry", std::string(kGdNamespaceAtom), nullptr);
}

std::shared_ptr<GdXMLElement> TestFeed::XMLElement() const
{
    // Starts from the base's element, which carries the extensions and the default name feed, then
    // appends each entry's element in list order; an entry whose XMLElement is null is skipped.
    auto element = XMLElementWithExtensionsAndDefaultName("feed");
    for (const auto& entry : m_entries) {
        if (auto child = entry->XMLElement())
            element->addChild(*child);
    }
    return element;
}

std::shared_ptr<GdModelObject> TestFeed::copy() const
{
    // static_pointer_cast requires the base copy to be a TestFeed; each entry is then copied
    // through copyAs instead of having its pointer shared.
    auto duplicate = std::static_pointer_cast<TestFeed>(GdObject::copy());
    for (const auto& entry : m_entries)
        duplicate->m_entries.push_back(entry->copyAs<GdObject>());
    return duplicate;
}

bool TestFeed::isEqual(const GdModelObject& other) const
{
    // Equal only if other is a TestFeed, the base comparison passes and the entries match pairwise
    // in order, so two feeds holding the same entries in swapped order compare unequal.
    auto* feed = dynamic_cast<const TestFeed*>(&other);
    if (!feed || !GdObject::isEqual(other) || feed->m_entries.size() != m_entries.size())
        return false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i]->isEqual(*feed->m_entries[i]))
            return false;
    }
    return true;
}

void registerTestClasses()
{
    // Lists the entry and feed classes only; the element and attribute classes are not in the
    // list, and TestSurrogateEntry is left out as well.
    GdClassRegistry::shared().registerClasses({ &TestEntry::staticClass(), &TestVideoEntry::staticClass(), &TestPhotoEntry::staticClass(),
        &TestFeed::staticClass(), &TestVideoFeed::staticClass() });
}

// A second video entry, built on GdEntryBase, with its own pair of kind strings.
TEST_CLASS_RECORD(TestAtomVideoEntry, GdEntryBase, .kinds(KindRegistry::Entry, std::string(kTestAtomVideoKind), std::string("test#atomvideo")))

void TestAtomVideoEntry::addExtensionDeclarations()
{
    // The base declarations come first, so this entry keeps everything GdEntryBase declares, and
    // then it adds comments, rating, entry link, media group, the geo elements through GdGeo's
    // helper, and the GeoRSS feature name and radius.
    GdEntryBase::addExtensionDeclarations();
    const GdClass& self = objectClass();
    addExtensionDeclarationForParentClass(self, { &GdComment::staticClass(), &GdRating::staticClass(), &GdEntryLink::staticClass(), &GdMediaGroup::staticClass() });
    GdGeo::addGeoExtensionDeclarationsToObject(*this, self);
    addExtensionDeclarationForParentClass(self, { &GdGeoRSSFeatureName::staticClass(), &GdGeoRSSRadius::staticClass() });
}

void registerAtomTestClasses()
{
    // The library's Atom classes are registered before this entry.
    registerAtomClasses();
    GdClassRegistry::shared().registerClasses({ &TestAtomVideoEntry::staticClass() });
}
