// Text inside the XML files the command line writes (the ASC MHL manifest and chain).
#pragma once

#include <string>

// `text` with the characters markup gives a meaning to written as entities (&amp; &lt; &gt;
// &quot; &apos;), fit for element text and attribute values alike.
std::string XmlEscaped(const std::string& text);

// True when XML 1.0 can hold `text` as it is: well-formed UTF-8, and no control character but
// tab, line feed and carriage return (nor U+FFFE, U+FFFF).
bool XmlCanHold(const std::string& text);
