#pragma once

class QWebEngineProfile;

// The one persistent profile for pages of the sites the user signs in to (the web clipper's hidden
// pages and the source page): its cookies, and so a sign-in, last between runs. It has no web
// channel; the reader page has a profile of its own without cookies. Made on first use, owned by
// the application.
QWebEngineProfile* siteWebProfile();
