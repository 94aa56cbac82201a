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
