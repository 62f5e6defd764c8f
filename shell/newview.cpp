/*
 * Turns a closeMe() call into the sClose signal for the holder.
 */
#include "newview.h"

NewView::NewView(QWidget *parent)
    : WebView(parent)
{
}

void NewView::closeMe()
{
    emit sClose();
}

void NewView::populateJavaScriptWindowObject()
{
}
