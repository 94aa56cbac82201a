/*
 * Makes the Atom object model known to the shared class registry in one call, so parsing can map
 * XML elements to classes. The list covers the entry and feed bases and entry content, the Atom,
 * GData, AtomPub, OpenSearch and batch elements, the media elements and the geo elements, which is
 * why the feed base, media and geo headers are included beside the Atom class header. Each item is
 * the class record returned by that class's staticClass().
 */
#include "src/google/data/GdAtomClasses.hpp"

#include "src/google/data/GdFeedBase.hpp"
#include "src/google/data/GdGeo.hpp"
#include "src/google/data/GdMediaElements.hpp"

void registerAtomClasses()
{
    // Handing the registry one list keeps all the classes together in a single registerClasses
    // call instead of one call per class.
    GdClassRegistry::shared().registerClasses({
        &GdEntryBase::staticClass(), &GdFeedBase::staticClass(), &GdEntryContent::staticClass(), &GdAtomContent::staticClass(),
        &GdEntryLink::staticClass(),
        &GdAtomID::staticClass(), &GdAtomPublishedDate::staticClass(), &GdAtomUpdatedDate::staticClass(), &GdAtomIcon::staticClass(),
        &GdAtomLogo::staticClass(), &GdAtomTitle::staticClass(), &GdAtomSubtitle::staticClass(), &GdAtomSummary::staticClass(),
        &GdAtomRights::staticClass(), &GdResourceID::staticClass(), &GdPersonName::staticClass(), &GdPersonEmail::staticClass(),
        &GdPersonURI::staticClass(), &GdETagAttribute::staticClass(), &GdFieldsAttribute::staticClass(), &GdKindAttribute::staticClass(),
        &GdDeleted::staticClass(), &GdLink::staticClass(), &GdCategory::staticClass(), &GdPerson::staticClass(), &GdAtomAuthor::staticClass(),
        &GdAtomContributor::staticClass(), &GdGenerator::staticClass(), &GdFeedLink::staticClass(), &GdComment::staticClass(),
        &GdRating::staticClass(),
        &GdAtomPubControl::staticClass(), &GdAtomPubDraft::staticClass(), &GdAtomPubEditedDate::staticClass(),
        &GdOpenSearchTotalResults::staticClass(), &GdOpenSearchStartIndex::staticClass(), &GdOpenSearchItemsPerPage::staticClass(),
        &GdBatchID::staticClass(), &GdBatchOperation::staticClass(), &GdBatchStatus::staticClass(), &GdBatchInterrupted::staticClass(),
        &GdMediaGroup::staticClass(), &GdMediaCategory::staticClass(), &GdMediaContent::staticClass(), &GdMediaCredit::staticClass(),
        &GdMediaDescription::staticClass(), &GdMediaTitle::staticClass(), &GdMediaKeywords::staticClass(), &GdMediaPlayer::staticClass(),
        &GdMediaRating::staticClass(), &GdMediaRestriction::staticClass(), &GdMediaThumbnail::staticClass(),
        &GdGeo::staticClass(), &GdGeoRSSPoint::staticClass(), &GdGeoRSSWhere::staticClass(), &GdGeoW3CPoint::staticClass(),
        &GdGeoRSSFeatureName::staticClass(), &GdGeoRSSRadius::staticClass(),
    });
}
