/*
 * Gives the abstract transport's virtual destructor its single out-of-line definition.
 */
#include "OrvaneCore/Radio/RadioBrowserHTTPClient.h"

RadioBrowserHTTPClient::~RadioBrowserHTTPClient() = default;
