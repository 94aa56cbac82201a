/*
 * Canned XML bodies of the Twitter REST interface, served as fixed HTTP replies so tests can check
 * what the engine parses and reports; kOneStatusReply is the reply to a status update.
 */
#pragma once

// Replies of the Twitter REST interface as the tests serve them.
namespace twittertest {

// A two-status timeline. The first text holds an entity that is escaped twice, so one decoding
// leaves "&lt;3" in it, and its reply-to id is empty. The second status has an id one above 2^32
// and a user with only some fields.
inline constexpr const char* kStatusesReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<statuses type="array">
  <status>
    <created_at>Tue Apr 07 22:52:51 +0000 2009</created_at>
    <id>1472669360</id>
    <text>At least I can get your humor through tweets. RT @abdur: I don't mean this in a bad way, but genetically speaking your a cul-de-sac. &amp;lt;3</text>
    <truncated>false</truncated>
    <in_reply_to_status_id></in_reply_to_status_id>
    <user>
      <id>1401881</id>
      <name>Doug Williams</name>
      <screen_name>dougw</screen_name>
      <protected>true</protected>
      <followers_count>1031</followers_count>
    </user>
  </status>
  <status>
    <created_at>Wed Apr 08 09:01:02 +0000 2009</created_at>
    <id>4294967297</id>
    <text>second</text>
    <truncated>true</truncated>
    <user>
      <id>7</id>
      <screen_name>seven</screen_name>
      <protected>false</protected>
    </user>
  </status>
</statuses>
)";

// A user list whose entry nests that user's latest status, truncated false.
inline constexpr const char* kUsersReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<users type="array">
  <user>
    <id>1401881</id>
    <screen_name>dougw</screen_name>
    <protected>false</protected>
    <following>true</following>
    <status>
      <created_at>Tue Apr 07 22:52:51 +0000 2009</created_at>
      <id>1472669360</id>
      <text>latest</text>
      <truncated>false</truncated>
    </status>
  </user>
</users>
)";

// One direct message that carries both sender and recipient users, each with its own protected
// flag.
inline constexpr const char* kMessagesReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<direct-messages type="array">
  <direct_message>
    <id>88619848</id>
    <sender_id>1401881</sender_id>
    <text>all your base</text>
    <recipient_id>7004322</recipient_id>
    <created_at>Wed Apr 08 20:30:04 +0000 2009</created_at>
    <sender>
      <id>1401881</id>
      <screen_name>dougw</screen_name>
      <protected>false</protected>
    </sender>
    <recipient>
      <id>7004322</id>
      <screen_name>twitterapi</screen_name>
      <protected>true</protected>
    </recipient>
  </direct_message>
</direct-messages>
)";

// Rate-limit values given as typed elements: two integers and a datetime.
inline constexpr const char* kRateLimitReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<hash>
  <remaining_hits type="integer">19923</remaining_hits>
  <hourly_limit type="integer">20000</hourly_limit>
  <reset_time type="datetime">2009-04-08T21:00:00+00:00</reset_time>
</hash>
)";

// The reply to the status update the sign-in test posts; its text matches the status sent.
inline constexpr const char* kOneStatusReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<status>
  <created_at>Tue Apr 07 22:52:51 +0000 2009</created_at>
  <id>1472669361</id>
  <text>Look at my clip http://twitvid.example/ABCDE</text>
  <truncated>false</truncated>
  <user>
    <id>1401881</id>
    <screen_name>dougw</screen_name>
    <protected>false</protected>
  </user>
</status>
)";

}
