SignWordArray=["101:god morgen","102:hej","$1F:kage",7,true,null,[1,2],{"a":1}," -5:æble"];CallBackFromWordsFile
