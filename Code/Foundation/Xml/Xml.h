#pragma once
// The whole of foundation.xml: include this where the module is used.

#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Lexer.h"
#include "Foundation/Xml/Nodes.h"
#include "Foundation/Xml/Writer.h"
