/*
 * Keeps in one place the spellings that the code writing request bodies and the code reading
 * answers must share. The arrays are inline, so including them in several sources still gives one
 * object per name.
 */
#pragma once

// Element names of the help desk's request bodies and keys of its answers.
inline constexpr char HXZendeskConnectionTicketKey[] = "ticket";
// An array, not a pointer, so sizeof counts the closing zero: 8 for these seven letters.
inline constexpr char HXZendeskConnectionSubjectKey[] = "subject";
inline constexpr char HXZendeskConnectionDescriptionKey[] = "description";
inline constexpr char HXZendeskConnectionRequesterEmailKey[] = "requester_email";
inline constexpr char HXZendeskConnectionRequesterNameKey[] = "requester_name";
inline constexpr char HXZendeskConnectionSetTagsKey[] = "set_tags";
inline constexpr char HXZendeskConnectionGroupIdKey[] = "group_id";
inline constexpr char HXZendeskConnectionPriorityIdKey[] = "priority_id";
inline constexpr char HXZendeskConnectionCommentKey[] = "comment";
inline constexpr char HXZendeskConnectionValueKey[] = "value";
inline constexpr char HXZendeskConnectionIsPublicKey[] = "is_public";
inline constexpr char HXZendeskConnectionCommentsKey[] = "comments";
inline constexpr char HXZendeskConnectionAuthorIdKey[] = "author_id";
inline constexpr char HXZendeskConnectionStatusIdKey[] = "status_id";
