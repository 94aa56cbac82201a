#pragma once

// Namespace URIs of the vocabularies the object model itself reads and
// writes, as published for them.
inline constexpr const char* kGdNamespaceAtom = "http://www.w3.org/2005/Atom";
inline constexpr const char* kGdNamespaceAtomPub = "http://www.w3.org/2007/app";
inline constexpr const char* kGdNamespaceGData = "http://schemas.google.com/g/2005";
inline constexpr const char* kGdNamespaceBatch = "http://schemas.google.com/gdata/batch";
inline constexpr const char* kGdNamespaceOpenSearch = "http://a9.com/-/spec/opensearch/1.1/";

// The category scheme whose term names the class of an entry or feed.
inline constexpr const char* kGdCategorySchemeKind = "http://schemas.google.com/g/2005#kind";

// Vocabularies the Atom elements add: Media RSS, GeoRSS, GML and W3C geo.
inline constexpr const char* kGdNamespaceMedia = "http://search.yahoo.com/mrss/";
inline constexpr const char* kGdNamespaceGeoRSS = "http://www.georss.org/georss";
inline constexpr const char* kGdNamespaceGML = "http://www.opengis.net/gml";
inline constexpr const char* kGdNamespaceGeoW3C = "http://www.w3.org/2003/01/geo/wgs84_pos#";

// The category scheme whose terms are the scheme, "#" and a label.
inline constexpr const char* kGdCategorySchemeLabels = "http://schemas.google.com/g/2005/labels";
